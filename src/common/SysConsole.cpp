/*
 * Turns terminal bytes into command lines and prints output around the line being typed. Tick
 * feeds each byte to OnChar, which edits the pending input and hands a finished line to
 * g_CmdBuffer, while WriteLine uses the same input to restore the unfinished line.
 */
#include "common/SysConsole.h"

#include "common/CmdBuffer.h"
#include "platform/Terminal.h"

#include <cstring>
#include <string>

bool CSysConsole::Init()
{
    if (!platform::TerminalOpen())
        return false;
    SetWindowSize(80, 25);
    platform::TerminalSetTitle("Tarnholm : Vethric Voru Dedicated Server");
    return true;
}

void CSysConsole::Shutdown()
{
    platform::TerminalClose();
}

// Typed characters are echoed only on a terminal; piped input is not shown again.
void CSysConsole::Echo(const char* text, int length)
{
    if (platform::TerminalIsInteractive())
        platform::TerminalWrite(text, length);
}

void CSysConsole::WriteLine(const char* text)
{
    std::string out;
    if (inputLength > 0 && platform::TerminalIsInteractive())
    {
        // Blank the line being typed, write the text, then give the typing back.
        out += '\r';
        out.append(size_t(inputLength), ' ');
        out += '\r';
        out += text;
        out.append(input, size_t(inputLength));
    }
    else
        out = text;
    platform::TerminalWrite(out.data(), int(out.size()));
}

void CSysConsole::Tick(float seconds)
{
    char bytes[256];
    int n;
    // Reads until nothing is waiting, so input beyond 256 bytes is still taken in one tick.
    while ((n = platform::TerminalRead(bytes, sizeof(bytes))) > 0)
        for (int i = 0; i < n; ++i)
            OnChar(bytes[i]);
}

void CSysConsole::OnChar(char c)
{
    unsigned char byte = static_cast<unsigned char>(c);
    // Kept in a member, so a CR LF pair split between two reads still ends one line.
    bool afterCR = lastWasCR;
    lastWasCR = byte == '\r';
    if (byte == 8 || byte == 127)
    {
        if (inputLength > 0)
        {
            --inputLength;
            // Steps back, overwrites the character with a space and steps back again.
            Echo("\b \b", 3);
        }
        return;
    }
    if (byte == '\r' || byte == '\n')
    {
        if (byte == '\n' && afterCR)
            return; // the second half of a CR LF
        Echo("\r\n", 2);
        if (inputLength > 0)
        {
            input[inputLength] = 0;
            inputLength = 0;
            if (g_CmdBuffer)
                g_CmdBuffer->AddText(input);
        }
        return;
    }
    // A full line ignores further characters, but backspace and Enter were handled above and still
    // work.
    if (byte < 32 || byte >= 128 || inputLength >= MAX_TYPED)
        return;
    input[inputLength++] = c;
    Echo(&c, 1);
}
