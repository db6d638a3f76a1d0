// The dedicated server's text console on standard input and output. An interactive
// terminal is switched to unbuffered, unechoed input while open and restored on close;
// piped input is read as it comes. The end of input or a read error only stops
// reading: a server started with its input closed keeps serving.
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
