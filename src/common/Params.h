// Params: the words of one command line. Words are split at the delimiter characters
// only: no quoting, no escapes, no comments.
//
// Every line the engine runs passes through here, so the words live in one block: a
// copy of the split line with a zero after each word, and a table of word starts.
// A line costs two allocations however many words it has.
#pragma once

class Params
{
public:
    // The work buffer the line is split in; a longer line is cut there.
    static constexpr int WORK_BUFFER_SIZE = 1024;
    // Words a line can hold: every other character of the work buffer.
    static constexpr int MAX_WORDS = WORK_BUFFER_SIZE / 2;

    Params() = default;
    ~Params();
    Params(const Params&) = delete;
    Params& operator=(const Params&) = delete;

    // Frees the old line and words and keeps a copy of the text; no words yet.
    void SetLine(const char* text);
    // Splits the line again; returns the number of words.
    int Tokenize(const char* delimiters);
    int GetCount() const { return count; }
    // The n-th word (0 = the command name); null outside 0..count-1.
    const char* GetParam(int n) const { return n >= 0 && n < count ? words[n] : nullptr; }
    const char* GetLine() const { return line; }

private:
    void ClearWords();

    char* line = nullptr;
    int count = 0;
    // One block: the word table, then the split copy of the line.
    const char** words = nullptr;
};
