// The dedicated server's text console on standard input and output. An interactive
// terminal is switched to unbuffered, unechoed input while open and restored on close;
// piped input is read as it comes. The end of input or a read error only stops
// reading: a server started with its input closed keeps serving; output that nobody
// reads any more (a closed pipe) is dropped from then on. The terminal's settings are
// restored on close and, failing that, when the process exits.
#pragma once

namespace platform
{
bool TerminalOpen();
void TerminalClose();
bool TerminalIsInteractive();
// Reads the bytes waiting, without blocking: the count, 0 when none (or input ended).
int TerminalRead(char* buffer, int size);
bool TerminalInputEnded();
void TerminalWrite(const char* text, int length);
void TerminalSetTitle(const char* title);
} // namespace platform
