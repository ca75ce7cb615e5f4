#pragma once
// Marks the operator's actions for the store (StoreWait.h): an action begins
// at each key press or click and ends when the event loop has nothing left to
// do and waits for input. Installed once where the program starts (main, the
// tests' fixture, the tools that drive windows).

// Watches the application's input and its event loop from now on; a second
// call does nothing. Needs the application object, on its thread.
void WatchOperatorActions();
