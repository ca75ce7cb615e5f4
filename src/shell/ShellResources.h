#pragma once
// Makes the shell's pictures (toolbar, dashboard, about box) available; safe to
// call more than once.
void InitShellResources();
