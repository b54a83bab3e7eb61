/* Preloaded into xdg-desktop-portal-wlr in the test session only. Its
 * screencast demands that wlr-screencopy announce a DMA-BUF format as well,
 * which a compositor on the pixman renderer (no GPU) never does; every Start
 * then fails. For each screencopy frame this remembers the shm buffer the
 * compositor offers and, when buffer_done comes without a linux_dmabuf
 * event, first reports the matching DRM format. With no linux-dmabuf global
 * the portal still offers shared-memory buffers only. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <pthread.h>
#include <stdint.h>
#include <string.h>

struct wl_proxy;

typedef void (*handler)(void);

/* Event order of zwlr_screencopy_frame_v1 version 3. */
enum { EV_BUFFER, EV_FLAGS, EV_READY, EV_FAILED, EV_DAMAGE, EV_LINUX_DMABUF, EV_BUFFER_DONE, EV_COUNT };

struct frame {
    struct wl_proxy *proxy;
    const handler *listener;
    uint32_t format, width, height;
    int dmabuf_seen;
};

#define MAX_FRAMES 64
static struct frame frames[MAX_FRAMES];
static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;

static struct frame *find(struct wl_proxy *proxy) {
    for (int i = 0; i < MAX_FRAMES; ++i)
        if (frames[i].proxy == proxy) return &frames[i];
    return NULL;
}

/* wl_shm formats 0 and 1 are ARGB8888 and XRGB8888; the others are DRM fourccs already. */
static uint32_t drm_format(uint32_t shm) {
    if (shm == 0) return 0x34325241; /* AR24 */
    if (shm == 1) return 0x34325258; /* XR24 */
    return shm;
}

static void on_buffer(void *data, struct wl_proxy *p, uint32_t format, uint32_t width, uint32_t height,
                      uint32_t stride) {
    pthread_mutex_lock(&lock);
    struct frame *f = find(p);
    const handler *l = f ? f->listener : NULL;
    if (f) { f->format = format; f->width = width; f->height = height; }
    pthread_mutex_unlock(&lock);
    if (l && l[EV_BUFFER])
        ((void (*)(void *, struct wl_proxy *, uint32_t, uint32_t, uint32_t, uint32_t))l[EV_BUFFER])(
            data, p, format, width, height, stride);
}

static void on_linux_dmabuf(void *data, struct wl_proxy *p, uint32_t format, uint32_t width, uint32_t height) {
    pthread_mutex_lock(&lock);
    struct frame *f = find(p);
    const handler *l = f ? f->listener : NULL;
    if (f) f->dmabuf_seen = 1;
    pthread_mutex_unlock(&lock);
    if (l && l[EV_LINUX_DMABUF])
        ((void (*)(void *, struct wl_proxy *, uint32_t, uint32_t, uint32_t))l[EV_LINUX_DMABUF])(data, p, format,
                                                                                               width, height);
}

static void on_buffer_done(void *data, struct wl_proxy *p) {
    pthread_mutex_lock(&lock);
    struct frame *f = find(p);
    const handler *l = f ? f->listener : NULL;
    int fake = f && !f->dmabuf_seen;
    uint32_t format = f ? drm_format(f->format) : 0, width = f ? f->width : 0, height = f ? f->height : 0;
    pthread_mutex_unlock(&lock);
    if (!l) return;
    if (fake && l[EV_LINUX_DMABUF])
        ((void (*)(void *, struct wl_proxy *, uint32_t, uint32_t, uint32_t))l[EV_LINUX_DMABUF])(data, p, format,
                                                                                               width, height);
    if (l[EV_BUFFER_DONE]) ((void (*)(void *, struct wl_proxy *))l[EV_BUFFER_DONE])(data, p);
}

/* ready and failed end a frame: its slot is free again. */
static void forward_last(void *data, struct wl_proxy *p, int event, uint32_t a, uint32_t b, uint32_t c) {
    pthread_mutex_lock(&lock);
    struct frame *f = find(p);
    const handler *l = f ? f->listener : NULL;
    if (f) memset(f, 0, sizeof *f);
    pthread_mutex_unlock(&lock);
    if (!l || !l[event]) return;
    if (event == EV_READY)
        ((void (*)(void *, struct wl_proxy *, uint32_t, uint32_t, uint32_t))l[event])(data, p, a, b, c);
    else
        ((void (*)(void *, struct wl_proxy *))l[event])(data, p);
}

static void on_ready(void *data, struct wl_proxy *p, uint32_t hi, uint32_t lo, uint32_t ns) {
    forward_last(data, p, EV_READY, hi, lo, ns);
}

static void on_failed(void *data, struct wl_proxy *p) { forward_last(data, p, EV_FAILED, 0, 0, 0); }

static void on_flags(void *data, struct wl_proxy *p, uint32_t flags) {
    pthread_mutex_lock(&lock);
    struct frame *f = find(p);
    const handler *l = f ? f->listener : NULL;
    pthread_mutex_unlock(&lock);
    if (l && l[EV_FLAGS]) ((void (*)(void *, struct wl_proxy *, uint32_t))l[EV_FLAGS])(data, p, flags);
}

static void on_damage(void *data, struct wl_proxy *p, uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
    pthread_mutex_lock(&lock);
    struct frame *f = find(p);
    const handler *l = f ? f->listener : NULL;
    pthread_mutex_unlock(&lock);
    if (l && l[EV_DAMAGE])
        ((void (*)(void *, struct wl_proxy *, uint32_t, uint32_t, uint32_t, uint32_t))l[EV_DAMAGE])(data, p, x, y,
                                                                                                   w, h);
}

static const handler wrapped[EV_COUNT] = {
    (handler)on_buffer, (handler)on_flags,        (handler)on_ready,       (handler)on_failed,
    (handler)on_damage, (handler)on_linux_dmabuf, (handler)on_buffer_done,
};

/* Looked up when called, not linked: the portal's children (its chooser's
 * shell) inherit the preload without libwayland, and may bind at load. */
int wl_proxy_add_listener(struct wl_proxy *proxy, void (**implementation)(void), void *data) {
    static int (*real)(struct wl_proxy *, void (**)(void), void *);
    static const char *(*get_class)(struct wl_proxy *);
    if (!real) real = (int (*)(struct wl_proxy *, void (**)(void), void *))dlsym(RTLD_NEXT, "wl_proxy_add_listener");
    if (!get_class) get_class = (const char *(*)(struct wl_proxy *))dlsym(RTLD_NEXT, "wl_proxy_get_class");
    if (strcmp(get_class(proxy), "zwlr_screencopy_frame_v1") != 0) return real(proxy, implementation, data);
    pthread_mutex_lock(&lock);
    /* A frame destroyed before ready or failed leaves its slot behind; a new proxy may reuse its address. */
    struct frame *f = find(proxy);
    if (!f) f = find(NULL);
    if (f) {
        memset(f, 0, sizeof *f);
        f->proxy = proxy;
        f->listener = (const handler *)implementation;
    }
    pthread_mutex_unlock(&lock);
    if (!f) return real(proxy, implementation, data);
    return real(proxy, (void (**)(void))wrapped, data);
}
