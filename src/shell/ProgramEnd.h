#pragma once
// The end of the program. Every path that ends the program (the login's
// "退  出", its close box, the third wrong password, the main window's
// "退出(&E)", toolbar button 14 and close box) calls EndProgram(). Tests
// replace it with a handler that records the call.
#include <functional>

void EndProgram();
// Replaces what EndProgram does; an empty handler restores the real end.
void SetEndProgramHandler(std::function<void()> handler);
