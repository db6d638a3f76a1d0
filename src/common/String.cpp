/*
 * Implements an owned heap text with copying, formatting, comparison, search and cutting, plus two
 * free formatting helpers. New content goes through Set, which turns an empty source into a null
 * pointer, so a non-null text has at least one byte; only the case conversions write in place.
 * Comparisons first settle null and empty sides in ComparePrelude, and forward searches take their
 * inclusive last position from RangeEnd. The length is not stored but counted by GetLength at each
 * call.
 */
#include "common/String.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <strings.h>

// The source needs no terminator, which lets Mid copy from the middle of a text. The caller owns
// the result, which is null when allocation fails.
static char* CopyBytes(const char* source, size_t length)
{
    char* copy = new (std::nothrow) char[length + 1];
    if (copy)
    {
        std::memcpy(copy, source, length);
        copy[length] = 0;
    }
    return copy;
}

String::String(const char* source)
{
    Set(source);
}

String::String(const String& other)
{
    Set(other.text);
}

String& String::operator=(const String& other)
{
    // Set could cope with its own text, but a failed allocation would then lose it.
    if (this != &other)
        Set(other.text);
    return *this;
}

void String::Reset()
{
    delete[] text;
    text = nullptr;
}

bool String::Set(const char* source)
{
    // Storing null for "" is what lets IsEmpty test the pointer alone.
    if (!source || !*source)
    {
        Reset();
        return true;
    }
    // Copy before freeing, so a source inside our own text stays readable.
    char* copy = CopyBytes(source, std::strlen(source));
    Reset();
    text = copy;
    return copy != nullptr;
}

bool String::Format(const char* format, ...)
{
    // Formatting into a local buffer lets the string's own text be an argument, since Set frees it
    // only afterwards. Output is cut at 4,095 characters.
    char buffer[FORMAT_BUFFER_SIZE];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    return Set(buffer);
}

void String::Append(const String& other)
{
    int length = GetLength();
    int otherLength = other.GetLength();
    // The joined text is complete before Set frees the old one, so appending a String to itself
    // works. If this allocation fails, the string stays as it was.
    char* scratch = new (std::nothrow) char[length + otherLength + 1];
    if (!scratch)
        return;
    std::memcpy(scratch, Get(), length);
    std::memcpy(scratch + length, other.Get(), otherLength + 1);
    Set(scratch);
    delete[] scratch;
}

int String::GetLength() const
{
    return text ? static_cast<int>(std::strlen(text)) : 0;
}

char String::GetAt(int pos) const
{
    if (pos < 0 || pos >= GetLength())
        return 0;
    return text[pos];
}

// An empty left side gives 1 against a non-empty text. The right side's type matters: "abc"
// against an empty String gives 0, but against a plain "" it goes on and gives 1.
int String::ComparePrelude(const char* other, bool otherIsString) const
{
    // An empty String (or a null text) on the other side compares equal to anything.
    if (!other || (otherIsString && !*other))
        return 0;
    if (!text)
        return *other ? 1 : 0;
    return -2;
}

int String::Compare(const String& other) const
{
    int result = ComparePrelude(other.Get(), true);
    return result != -2 ? result : Compare(other.Get());
}

int String::Compare(const char* other) const
{
    int result = ComparePrelude(other, false);
    if (result != -2)
        return result;
    // Unsigned bytes make values above 127 sort after ASCII whether or not char is signed.
    const unsigned char* a = reinterpret_cast<const unsigned char*>(text);
    const unsigned char* b = reinterpret_cast<const unsigned char*>(other);
    for (;; ++a, ++b)
    {
        if (*a != *b)
            return *a < *b ? -1 : 1;
        if (!*a)
            return 0;
    }
}

int String::CompareNoCase(const String& other) const
{
    int result = ComparePrelude(other.Get(), true);
    // Only the sign of strcasecmp's result has a meaning, not its size.
    return result != -2 ? result : strcasecmp(text, other.Get());
}

int String::CompareNoCase(const char* other) const
{
    int result = ComparePrelude(other, false);
    return result != -2 ? result : strcasecmp(text, other);
}

// Takes the longest common run, then counts the pieces to its right and left in the same way, so
// matches keep their order. For "abcd" and "bcde" the run is "bcd" and the outer pieces add
// nothing, giving 3.
int GestaltMatchCount(const char* a, const char* aEnd, const char* b, const char* bEnd)
{
    if (a >= aEnd || b >= bEnd)
        return 0;
    // Two single bytes count 0 even when equal, so FuzzyCompare settles that case itself.
    if (aEnd - a == 1 && bEnd - b == 1)
        return 0;

    int best = 0;
    const char* bestA = nullptr;
    const char* bestB = nullptr;
    const char* limitA = aEnd;
    const char* limitB = bEnd;
    for (const char* i = a; i < limitA; ++i)
    {
        for (const char* j = b; j < limitB; ++j)
        {
            if (*i != *j)
                continue;
            // A run ends at the first text's terminator or at a mismatch, not at aEnd/bEnd.
            int k = 1;
            while (i[k] && i[k] == j[k])
                ++k;
            // Strictly greater, so the first of equally long runs wins.
            if (k > best)
            {
                best = k;
                bestA = i;
                bestB = j;
                // Later starts are worth trying only where more than best bytes remain in the
                // range.
                limitA = aEnd - best;
                limitB = bEnd - best;
            }
        }
    }
    if (best == 0)
        return 0;
    return best + GestaltMatchCount(bestA + best, aEnd, bestB + best, bEnd) +
           GestaltMatchCount(a, bestA, b, bestB);
}

int String::FuzzyCompare(const String& other) const
{
    const char* text1 = Get();
    const char* text2 = other.Get();
    int l1 = GetLength();
    int l2 = other.GetLength();
    // Also keeps the division below from having a zero divisor.
    if (l1 + l2 == 0)
        return 0;
    if (l1 == 1 && l2 == 1 && text1[0] == text2[0])
        return 100;
    // Each match counts in both texts, hence 200 for a percentage: "abcd" and "bcde" give 3 * 200
    // / 8 = 75.
    return GestaltMatchCount(text1, text1 + l1, text2, text2 + l2) * 200 / (l1 + l2);
}

int String::RangeEnd(int end) const
{
    int last = GetLength() - 1;
    return (end < 0 || end > last) ? last : end;
}

int String::Find(char ch, int start, int end) const
{
    if (start < 0)
        start = 0;
    int length = GetLength();
    // An empty text has length 0 and leaves here, so the loop never indexes a null pointer.
    if (start >= length || (end >= 0 && end < start))
        return -1;
    for (int p = start, last = RangeEnd(end); p <= last; ++p)
        if (text[p] == ch)
            return p;
    return -1;
}

int String::Find(const String& sub, int start, int end) const
{
    if (start < 0)
        start = 0;
    int length = GetLength();
    int subLength = sub.GetLength();
    if (start >= length || subLength == 0 || (end >= 0 && end < start))
        return -1;
    // The end position limits where a match starts, not where it finishes: "cd" in "abcd" with end
    // 2 is found at 2.
    for (int p = start, last = RangeEnd(end); p <= last && p + subLength <= length; ++p)
        if (std::memcmp(text + p, sub.text, subLength) == 0)
            return p;
    return -1;
}

int String::FindNot(char ch, int start, int end) const
{
    if (start < 0)
        start = 0;
    int length = GetLength();
    if (start >= length || (end >= 0 && end < start))
        return -1;
    for (int p = start, last = RangeEnd(end); p <= last; ++p)
        if (text[p] != ch)
            return p;
    return -1;
}

int String::ReverseFind(char ch) const
{
    for (int p = GetLength() - 1; p >= 0; --p)
        if (text[p] == ch)
            return p;
    return -1;
}

String String::Mid(int start, int count) const
{
    String result;
    int length = GetLength();
    if (start < 0)
        start = 0;
    if (start >= length || count == 0)
        return result;
    // A negative count means the rest of the text.
    if (count < 0 || count > length - start)
        count = length - start;
    // Set needs a terminated text, hence the temporary copy; if it is null, the result is empty.
    char* copy = CopyBytes(text + start, count);
    result.Set(copy);
    delete[] copy;
    return result;
}

String String::Right(int count) const
{
    int length = GetLength();
    // A count beyond the length gives an empty String, whereas Left returns the whole text.
    if (count <= 0 || count > length)
        return String();
    return Mid(length - count);
}

void String::ToUpper()
{
    for (char* p = text; p && *p; ++p)
        if (*p >= 'a' && *p <= 'z')
            *p = static_cast<char>(*p - 'a' + 'A');
}

void String::ToLower()
{
    for (char* p = text; p && *p; ++p)
        if (*p >= 'A' && *p <= 'Z')
            *p = static_cast<char>(*p - 'A' + 'a');
}

const char* FormatStatic(const char* format, ...)
{
    // An earlier result must not be passed back as an argument, as source and target would
    // overlap.
    static char buffer[FORMAT_STATIC_SIZE];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    return buffer;
}

void SafeFormat(char* dest, int destSize, const char* format, ...)
{
    if (!dest || destSize <= 0)
        return;
    // The scratch buffer lets dest itself be an argument.
    char buffer[String::FORMAT_BUFFER_SIZE];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    size_t length = std::strlen(buffer);
    // With destSize 4, "abcdef" is cut to "abc" and its terminator.
    if (length > static_cast<size_t>(destSize - 1))
        length = destSize - 1;
    std::memcpy(dest, buffer, length);
    dest[length] = 0;
}
