/*
 * Asks the platform for the Caps Lock state, choosing the method at compile time.
 */
#include "CapsLock.h"

#include <QGuiApplication>

#if defined(Q_OS_WIN)
#include <windows.h>
#elif defined(TAVRISK_HAVE_X11) && QT_CONFIG(xcb)
#include <X11/XKBlib.h>
#define TAVRISK_CAPS_X11 1
#endif

std::optional<bool> CapsLockState()
{
#if defined(Q_OS_WIN)
    // The low bit is the toggle; whether the key is held down is in the high bit.
    return (GetKeyState(VK_CAPITAL) & 1) != 0;
#elif defined(TAVRISK_CAPS_X11)
    // Null when Qt runs on another platform plugin, such as Wayland.
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->display())
        return std::nullopt;
    unsigned int state = 0;
    if (XkbGetIndicatorState(x11->display(), XkbUseCoreKbd, &state) != Success)
        return std::nullopt;
    return (state & 1u) != 0;   // the first indicator is Caps Lock
#else
    return std::nullopt;
#endif
}
