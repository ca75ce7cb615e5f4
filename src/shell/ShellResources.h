#pragma once
// Makes the shell's pictures (toolbar, dashboard, about box) and the help
// pages available; safe to call more than once.
void InitShellResources();
