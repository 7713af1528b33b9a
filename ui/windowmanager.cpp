// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/windowmanager.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <xcb/xcb.h>

namespace tarvokia {
namespace {

// XCB allocates replies with malloc and leaves them to the caller, so they go back through free
// and not delete.
struct FreeReply {
    void operator()(void* p) const { std::free(p); }
};
template <class T> using Reply = std::unique_ptr<T, FreeReply>;

std::optional<xcb_atom_t> atom(xcb_connection_t* c, const char* name) {
    // The 1 asks only for an atom that already exists; for a name nobody has interned the server
    // answers XCB_ATOM_NONE, and none is made.
    const Reply<xcb_intern_atom_reply_t> r(xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 1, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr));
    if (!r || r->atom == XCB_ATOM_NONE)
        return std::nullopt;
    return r->atom;
}

// The window that `on`'s property names, if it has one.
std::optional<xcb_window_t> named(xcb_connection_t* c, xcb_window_t on, xcb_atom_t property) {
    // Reads one 32-bit unit from offset 0 and leaves the property in place. If the window `on` is
    // gone, the server answers with an error, the reply is null and the result is empty.
    const Reply<xcb_get_property_reply_t> r(xcb_get_property_reply(
        c, xcb_get_property(c, 0, on, property, XCB_ATOM_WINDOW, 0, 1), nullptr));
    if (!r || r->type != XCB_ATOM_WINDOW || r->format != 32 ||
        xcb_get_property_value_length(r.get()) < 4)
        return std::nullopt;
    // The value lies inside the reply's memory, so it is copied out before `r` frees it.
    return *static_cast<const xcb_window_t*>(xcb_get_property_value(r.get()));
}

} // namespace

bool windowManagerRuns() {
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return false;
    const auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    if (!c)
        return false;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const std::optional<xcb_atom_t> check = atom(c, "_NET_SUPPORTING_WM_CHECK");
    if (!screen || !check)
        return false;
    const std::optional<xcb_window_t> wm = named(c, screen->root, *check);
    // A window manager that has gone leaves its word on the root window:
    // the window it named is then gone too, or no longer names itself.
    return wm && named(c, *wm, *check) == wm;
}

void takeTheKeyboardOnABareDisplay(QWidget* window) {
    if (!window || !window->isVisible() ||
        QGuiApplication::platformName() != QLatin1String("xcb") || windowManagerRuns())
        return;
    window->window()->activateWindow();
}

namespace {

// Waits for the first time the display shows the window, takes the
// keyboard then, and goes.
class KeyboardWhenShown : public QObject {
  public:
    explicit KeyboardWhenShown(QWidget* window) : QObject(window), window_(window) {}

    bool eventFilter(QObject* watched, QEvent* e) override {
        auto* handle = qobject_cast<QWindow*>(watched);
        // Qt sends Expose also when a window stops being visible, so the handle is asked whether
        // it is exposed now.
        if (e->type() == QEvent::Expose && handle && handle->isExposed()) {
            handle->removeEventFilter(this);
            takeTheKeyboardOnABareDisplay(window_);
            // Deleted later because this object's own eventFilter is still running.
            deleteLater();
        }
        // The event is only watched: the window must still get it to paint itself.
        return false;
    }

  private:
    QPointer<QWidget> window_;
};

} // namespace

void takeTheKeyboardOnceShown(QWidget* window) {
    QWindow* handle = window ? window->windowHandle() : nullptr;
    // Without a native handle there is nothing to watch, so the call is made at once; it does
    // nothing for a null or invisible window.
    if (!handle || handle->isExposed())
        takeTheKeyboardOnABareDisplay(window);
    else
        handle->installEventFilter(new KeyboardWhenShown(window));
}

} // namespace tarvokia
