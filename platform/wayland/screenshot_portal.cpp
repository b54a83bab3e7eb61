#include "platform/wayland/screenshot_portal.h"

#include <png.h>
#include <unistd.h>

#include "platform/dbus/portal_request.h"

namespace platform::wayland {

bool LoadPng(const std::string& path, StillPicture* picture, std::string* error) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        *error = image.message;
        return false;
    }
    image.format = PNG_FORMAT_BGRA;
    picture->width = static_cast<int>(image.width);
    picture->height = static_cast<int>(image.height);
    picture->bgra.assign(PNG_IMAGE_SIZE(image), 0);
    if (!png_image_finish_read(&image, nullptr, picture->bgra.data(), 0, nullptr)) {
        *error = image.message;
        png_image_free(&image);
        return false;
    }
    return true;
}

bool TakePortalScreenshot(GDBusConnection* connection, const std::string& parentWindow,
                          const std::atomic<bool>& stop, int answerWithinMs, StillPicture* picture,
                          std::string* error) {
    dbus::VardictBuilder options;
    options.Add("interactive", g_variant_new_boolean(FALSE));
    dbus::PortalResponse response =
        dbus::CallPortalRequest(connection, "org.freedesktop.portal.Screenshot", "Screenshot",
                                {g_variant_new_string(parentWindow.c_str())}, options, stop, answerWithinMs);
    if (!response.Granted()) {
        *error = !response.error.empty() ? response.error
                 : response.stopped      ? "stopped"
                 : response.timedOut     ? "no answer within " + std::to_string(answerWithinMs / 1000) +
                                           " s, so the desktop asks a question first"
                                         : "refused (" + std::to_string(response.code) + ")";
        return false;
    }
    std::string uri = response.String("uri");
    gchar* path = g_filename_from_uri(uri.c_str(), nullptr, nullptr);
    if (!path) {
        *error = "not a file: " + uri;
        return false;
    }
    bool loaded = LoadPng(path, picture, error);
    // The picture was taken for us alone.
    unlink(path);
    g_free(path);
    return loaded;
}

}  // namespace platform::wayland
