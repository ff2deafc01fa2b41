// The window title, on terminals that have one.
#pragma once

// Only printable ASCII of the title is sent. Call while curses runs.
void setWindowTitle(const char* title);
