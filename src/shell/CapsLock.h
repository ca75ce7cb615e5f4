#pragma once
// The state of the Caps Lock key for the status bar: on X11 the keyboard
// indicator, on Windows the key's toggle state; nothing where it cannot be read.
#include <optional>

std::optional<bool> CapsLockState();
