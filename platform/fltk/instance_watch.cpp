#include "platform/fltk/instance_watch.h"

#include <FL/Fl.H>

#include <chrono>

namespace platform::fltk {

namespace {

double SteadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Late clients are looked for this often while any is connected.
constexpr double kLateCheckSeconds = 0.25;

}  // namespace

InstanceWatch::InstanceWatch(desktop::SingleInstance& instance, AtOnce atOnce)
    : instance_(instance), atOnce_(std::move(atOnce)) {
    if (instance_.listenFd() >= 0) Fl::add_fd(instance_.listenFd(), FL_READ, OnListen, this);
}

InstanceWatch::~InstanceWatch() {
    if (instance_.listenFd() >= 0) Fl::remove_fd(instance_.listenFd());
    for (int fd : instance_.DropLateClients(SteadySeconds() + desktop::SingleInstance::kClientSeconds))
        Fl::remove_fd(fd);
    Fl::remove_timeout(OnLateCheck, this);
}

std::deque<desktop::Request> InstanceWatch::TakeRequests() {
    std::deque<desktop::Request> taken;
    taken.swap(requests_);
    return taken;
}

void InstanceWatch::OnListen(int, void* data) {
    auto* self = static_cast<InstanceWatch*>(data);
    for (int fd : self->instance_.AcceptClients(SteadySeconds())) Fl::add_fd(fd, FL_READ, OnClient, self);
    self->WatchLateClients();
}

void InstanceWatch::OnClient(int fd, void* data) {
    auto* self = static_cast<InstanceWatch*>(data);
    bool served = false;
    desktop::Request request = desktop::Request::Raise;
    if (!self->instance_.ReadClient(fd, &served, &request)) return;
    Fl::remove_fd(fd);
    if (served && !(self->atOnce_ && self->atOnce_(request))) self->requests_.push_back(request);
}

void InstanceWatch::OnLateCheck(void* data) {
    auto* self = static_cast<InstanceWatch*>(data);
    self->checking_ = false;
    for (int fd : self->instance_.DropLateClients(SteadySeconds())) Fl::remove_fd(fd);
    self->WatchLateClients();
}

void InstanceWatch::WatchLateClients() {
    if (checking_ || instance_.clientCount() == 0) return;
    checking_ = true;
    Fl::add_timeout(kLateCheckSeconds, OnLateCheck, this);
}

}  // namespace platform::fltk
