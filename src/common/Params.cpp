/*
 * Keeps a copy of a command line and splits it into words. Tokenize cuts up a second copy, so the
 * stored line stays whole and can be split again with other delimiters. Pointers from GetParam
 * lead into the word block, and the next SetLine, or Tokenize of a stored line, frees it.
 */
#include "common/Params.h"

#include "common/Messages.h"

#include <cstdlib>
#include <cstring>

Params::~Params()
{
    ClearWords();
    std::free(line);
}

void Params::ClearWords()
{
    // This frees the text of the words too, as it shares the table's block.
    std::free(words);
    words = nullptr;
    count = 0;
}

void Params::SetLine(const char* text)
{
    ClearWords();
    std::free(line);
    line = nullptr;
    if (!text)
        return;
    size_t length = std::strlen(text);
    line = static_cast<char*>(std::malloc(length + 1));
    if (!line)
    {
        FatalError(FATAL_OUT_OF_MEMORY, "..\\common\\Params", 60);
        return;
    }
    std::memcpy(line, text, length + 1);
}

int Params::Tokenize(const char* delimiters)
{
    if (!line)
        return 0;
    ClearWords();
    size_t length = std::strlen(line);
    if (length >= size_t(WORK_BUFFER_SIZE))
        length = WORK_BUFFER_SIZE - 1;
    if (length == 0)
        return 0;

    // One pass into a block sized for the most words the line can hold. Nearly every
    // line is split at blanks alone, which needs no delimiter table.
    bool single = delimiters[0] != 0 && delimiters[1] == 0;
    char only = delimiters[0];
    bool isDelimiter[256];
    if (!single)
    {
        std::memset(isDelimiter, 0, sizeof(isDelimiter));
        for (const unsigned char* d = reinterpret_cast<const unsigned char*>(delimiters); *d; ++d)
            isDelimiter[*d] = true;
    }
    // Words need a delimiter between them, so the 5 characters of "a b c" hold at most 5 / 2 + 1 =
    // 3.
    size_t maxWords = length / 2 + 1;
    size_t tableBytes = sizeof(const char*) * maxWords;
    char* block = static_cast<char*>(std::malloc(tableBytes + length + 1));
    if (!block)
    {
        FatalError(FATAL_OUT_OF_MEMORY, "..\\common\\Params", 100);
        return 0;
    }
    // The table comes first because its pointers need malloc's alignment, while the characters
    // after it need none.
    words = reinterpret_cast<const char**>(block);
    char* text = block + tableBytes;
    std::memcpy(text, line, length);
    text[length] = 0;
    bool inWord = false;
    for (size_t i = 0; i < length; ++i)
    {
        char c = text[i];
        if (single ? c == only : isDelimiter[static_cast<unsigned char>(c)])
        {
            // Each delimiter becomes a terminator, and a run of them makes no empty words.
            text[i] = 0;
            inWord = false;
        }
        else if (!inWord)
        {
            words[count++] = text + i;
            inWord = true;
        }
    }
    if (count == 0)
        ClearWords();
    return count;
}
