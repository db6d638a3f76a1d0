// String: the engine's own owned byte text, and the formatting helpers used program-wide.
// A String holds one pointer to a heap text or null; null and empty are one state, and
// every reading operation sees a null text as "". Copies are deep: two Strings never
// share storage. Case operations touch only the ASCII letters. Main thread only
// (FormatStatic returns one shared static buffer).
#pragma once

class String
{
public:
    // Scratch size of Format, SafeFormat and the archive's text reads.
    static constexpr int FORMAT_BUFFER_SIZE = 4096;

    String() = default;
    String(const char* text);
    String(const String& other);
    String& operator=(const String& other);
    ~String() { Reset(); }

    void Reset();
    // False only when the copy cannot be allocated; the string is then empty.
    bool Set(const char* text);
    bool Set(const String& other) { return Set(other.text); }
    bool Format(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void Append(const String& other);

    const char* Get() const { return text ? text : ""; }
    int GetLength() const;
    char GetAt(int pos) const;
    bool IsEmpty() const { return text == nullptr; }

    int Compare(const String& other) const;
    int Compare(const char* other) const;
    bool operator==(const char* other) const { return Compare(other) == 0; }
    int CompareNoCase(const String& other) const;
    int CompareNoCase(const char* other) const;
    int FuzzyCompare(const String& other) const;

    int Find(char ch, int start = 0, int end = -1) const;
    int Find(const String& sub, int start = 0, int end = -1) const;
    int FindNot(char ch, int start, int end) const;
    int ReverseFind(char ch) const;

    String Mid(int start, int count = -1) const;
    String Left(int count) const { return Mid(0, count < 0 ? 0 : count); }
    String Right(int count) const;

    void ToUpper();
    void ToLower();

private:
    // Compare and CompareNoCase share their first two steps; -2 means "go on".
    int ComparePrelude(const char* other, bool otherIsString) const;
    // Last valid position of a search range: end -1 (or past the text) means the last byte.
    int RangeEnd(int end) const;

    char* text = nullptr;
};

// Characters two byte ranges of zero-terminated texts have in common, by repeated
// longest common runs (the measure behind String::FuzzyCompare).
int GestaltMatchCount(const char* a, const char* aEnd, const char* b, const char* bEnd);

// Formats into one static 1,024-byte buffer and returns it; the next call overwrites it.
constexpr int FORMAT_STATIC_SIZE = 1024;
const char* FormatStatic(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Formats and copies at most destSize - 1 characters into dest, always terminated.
void SafeFormat(char* dest, int destSize, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
