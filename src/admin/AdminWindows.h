#pragma once
// Registers this subsystem's windows with the navigation (called once by the program at start).
void RegisterAdminWindows();
