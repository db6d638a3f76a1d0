/*
 * Checks the String text class together with the free functions for fuzzy matching and bounded
 * formatting. A String owns its text, and null and empty input lead to the same empty state, which
 * still reads as "". Much of the file pins down rules that differ from the C library's, above all
 * how comparisons treat empty text and where searches and pieces stop. Tables of cases are used
 * where one rule needs several inputs, and their failure messages name the pair.
 */
#include "common/String.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

TEST(String, NullAndEmptyAreOneState)
{
    String s("abc");
    EXPECT_TRUE(s.Set(""));
    EXPECT_TRUE(s.IsEmpty());
    EXPECT_EQ(0, s.GetLength());
    EXPECT_STREQ("", s.Get());

    s.Set("x");
    EXPECT_TRUE(s.Set(static_cast<const char*>(nullptr)));
    EXPECT_TRUE(s.IsEmpty());
    EXPECT_TRUE(String("").IsEmpty());
    // Position 0 of an empty String reads as 0, like a terminator.
    EXPECT_EQ(0, s.GetAt(0));
}

TEST(String, CopiesAreDeep)
{
    String a("hello");
    String b(a);
    String c;
    c = a;
    // For char pointers EXPECT_NE compares addresses, not characters, so this checks that the
    // storage is separate.
    EXPECT_NE(a.Get(), b.Get());
    EXPECT_NE(a.Get(), c.Get());
    a.ToUpper();
    EXPECT_STREQ("HELLO", a.Get());
    EXPECT_STREQ("hello", b.Get());
    EXPECT_STREQ("hello", c.Get());
    c = c; // self-assignment keeps the text
    EXPECT_STREQ("hello", c.Get());
}

TEST(String, SetFromItsOwnText)
{
    String s("abcdef");
    // The argument points into the String's own storage, so the new text has to be copied before
    // the old is released or overwritten.
    s.Set(s.Get() + 2);
    EXPECT_STREQ("cdef", s.Get());
}

TEST(String, AppendAndFormat)
{
    String a("ab");
    a.Append(String("cd"));
    EXPECT_STREQ("abcd", a.Get());
    // Source and target are the same object; the four characters must survive the growth that
    // makes room for them.
    a.Append(a);
    EXPECT_STREQ("abcdabcd", a.Get());

    String empty;
    empty.Append(String());
    EXPECT_TRUE(empty.IsEmpty());
    empty.Append(String("x"));
    EXPECT_STREQ("x", empty.Get());

    String f;
    EXPECT_TRUE(f.Format("%s-%d", "n", 42));
    EXPECT_STREQ("n-42", f.Get());
    // A format that produces no text succeeds and leaves the empty state.
    EXPECT_TRUE(f.Format("%s", ""));
    EXPECT_TRUE(f.IsEmpty());
}

// Empty text breaks the usual ordering: "abc" against "" gives 1, and an empty String against
// "abc" gives 1 as well. Do not sort by Compare where empty values can occur.
TEST(String, CompareFollowsItsEmptyRules)
{
    const String empty;
    const String abc("abc");
    EXPECT_EQ(0, abc.Compare(empty)); // an empty String on the other side: equal
    EXPECT_EQ(1, abc.Compare(""));    // a plain empty text: greater
    EXPECT_EQ(0, abc.Compare(static_cast<const char*>(nullptr)));
    EXPECT_EQ(1, empty.Compare("abc")); // empty against text: 1, not -1
    EXPECT_EQ(1, empty.Compare(abc));
    EXPECT_EQ(0, empty.Compare(""));
    EXPECT_EQ(0, empty.Compare(empty));

    // Results are exactly -1, 0 or 1. Bytes compare as unsigned, so 0xFF ranks above "a" even
    // where char is signed, and a text ranks below a longer one that starts with it.
    struct Case
    {
        const char* a;
        const char* b;
        int result;
    } cases[] = {{"abc", "abd", -1}, {"b", "a", 1},    {"abc", "abc", 0}, {"ab", "abc", -1},
                 {"abc", "ab", 1},   {"\xff", "a", 1}, {"a", "\xff", -1}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.result, String(c.a).Compare(c.b)) << c.a << " vs " << c.b;
        EXPECT_EQ(c.result, String(c.a).Compare(String(c.b))) << c.a << " vs " << c.b;
    }

    EXPECT_TRUE(abc == "abc");
    EXPECT_FALSE(abc == "abd");
    EXPECT_FALSE(abc == "");
    EXPECT_TRUE(empty == "");
    EXPECT_FALSE(empty == "x");
    // Equality follows Compare, where null equals everything tested here, so comparing with
    // nullptr does not tell whether a String is empty.
    EXPECT_TRUE(abc == nullptr);
}

TEST(String, CompareNoCase)
{
    EXPECT_EQ(0, String("MiXeD").CompareNoCase("mixed"));
    EXPECT_EQ(0, String("MiXeD").CompareNoCase(String("MIXED")));
    // The sign is what counts for differing texts. Empty operands follow the same rules as in
    // Compare, as the last two lines show.
    EXPECT_LT(String("apple").CompareNoCase("BANANA"), 0);
    EXPECT_GT(String("Zed").CompareNoCase("alpha"), 0);
    EXPECT_EQ(0, String("abc").CompareNoCase(String()));
    EXPECT_EQ(1, String().CompareNoCase("abc"));
}

TEST(String, FuzzyCompare)
{
    // The score is the matched characters times 200 divided by both lengths together, rounded
    // down: "ab" and "b" share 1, and 200 / 3 gives 66. Two empty texts score 0, not 100.
    struct Case
    {
        const char* a;
        const char* b;
        int similarity;
    } cases[] = {
        {"a", "a", 100},      {"a", "b", 0},         {"abc", "abc", 100},
        {"ab", "b", 66},      {"abc", "xyz", 0},     {"", "", 0},
        {"", "abc", 0},       {"hello", "help", 66}, // "hel": 3 * 200 / 9
        {"abcd", "acbd", 75}, // "a", then "b" and "d" right of it: 3 * 200 / 8
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.similarity, String(c.a).FuzzyCompare(String(c.b))) << c.a << " ~ " << c.b;
}

TEST(String, GestaltMatchCountQuirks)
{
    const char* a = "x";
    const char* b = "x";
    // Two one-character ranges count nothing, even when equal.
    EXPECT_EQ(0, GestaltMatchCount(a, a + 1, b, b + 1));
    // A run is bounded by the text's terminator, not by the range end.
    const char* t1 = "abcd";
    const char* t2 = "abcd";
    // The first range holds two characters, yet the run goes on to the end of "abcd" and counts 4.
    EXPECT_EQ(4, GestaltMatchCount(t1, t1 + 2, t2, t2 + 4));
    EXPECT_EQ(0, GestaltMatchCount(t1, t1, t2, t2 + 4));
    // The right part is counted as well as the left.
    const char* l = "xabcyde";
    const char* r = "abczde";
    EXPECT_EQ(5, GestaltMatchCount(l, l + 7, r, r + 6)); // "abc" + "de"
}

TEST(String, Searches)
{
    String abc("abc");
    // The third argument is the last index at which a match may start. Here it is 1, and "c"
    // stands at 2.
    EXPECT_EQ(-1, abc.Find('c', 0, 1));
    EXPECT_EQ(2, abc.Find('c'));
    EXPECT_EQ(-1, abc.Find('c', 3));
    EXPECT_EQ(-1, abc.Find('a', 2, 1)); // end before start
    EXPECT_EQ(1, abc.Find(String("bc")));
    EXPECT_EQ(-1, abc.Find(String("bc"), 2));
    EXPECT_EQ(1, abc.Find(String("bc"), 0, 1)); // may run past the end of the range
    EXPECT_EQ(-1, abc.Find(String("bcd")));
    EXPECT_EQ(-1, abc.Find(String("a"), 3));
    // An empty search text is not found, unlike with strstr, which would report the start.
    EXPECT_EQ(-1, abc.Find(String()));
    EXPECT_EQ(-1, String().Find('a'));

    EXPECT_EQ(3, String("abca").ReverseFind('a'));
    EXPECT_EQ(-1, String().ReverseFind('a'));
    // An end of -1 means up to the end of the text.
    EXPECT_EQ(2, String("aab").FindNot('a', 0, -1));
    EXPECT_EQ(-1, String("aaa").FindNot('a', 0, -1));
    EXPECT_EQ(-1, String("aab").FindNot('a', 0, 1));
    EXPECT_EQ(-1, String("aab").FindNot('a', 3, -1));
}

TEST(String, Pieces)
{
    String abc("abc");
    // Right gives nothing when asked for more than the text holds, whereas Mid and Left below cut
    // the count down to what is there.
    EXPECT_TRUE(abc.Right(5).IsEmpty());
    EXPECT_STREQ("abc", abc.Right(3).Get());
    EXPECT_STREQ("c", abc.Right(1).Get());
    EXPECT_STREQ("bc", abc.Mid(1).Get());
    EXPECT_STREQ("bc", abc.Mid(1, 10).Get());
    EXPECT_STREQ("b", abc.Mid(1, 1).Get());
    EXPECT_TRUE(abc.Mid(3).IsEmpty());
    // A start beyond the end gives an empty String, the same as a start exactly at the end.
    EXPECT_TRUE(abc.Mid(7).IsEmpty());
    EXPECT_STREQ("ab", abc.Left(2).Get());
    EXPECT_STREQ("abc", abc.Left(9).Get());
    EXPECT_TRUE(abc.Left(0).IsEmpty());
    EXPECT_TRUE(abc.Left(-3).IsEmpty());
    EXPECT_STREQ("abc", abc.Get()); // the source is unchanged
}

TEST(String, CaseTouchesOnlyAsciiLetters)
{
    // 0xE4 and 0xC4 are the two cases of one letter in Latin-1, so a conversion that depends on
    // the locale could change them.
    String s("aZ1\xe4_\xc4");
    s.ToUpper();
    EXPECT_STREQ("AZ1\xe4_\xc4", s.Get());
    s.ToLower();
    EXPECT_STREQ("az1\xe4_\xc4", s.Get());
    String empty;
    empty.ToUpper();
    EXPECT_TRUE(empty.IsEmpty());
}

TEST(Format, SafeFormatCutsAndTerminates)
{
    char dest[8];
    // Filled first, so the terminator found below must have been written by SafeFormat. The size
    // includes it: 8 bytes hold 7 characters.
    std::memset(dest, 'x', sizeof(dest));
    SafeFormat(dest, sizeof(dest), "%s", "01234567890123456789");
    EXPECT_STREQ("0123456", dest);

    char exact[4];
    SafeFormat(exact, sizeof(exact), "%d", 123);
    EXPECT_STREQ("123", exact);
}

TEST(Format, FormatStaticSharesOneBuffer)
{
    const char* first = FormatStatic("%d", 1);
    const char* second = FormatStatic("%s", "two");
    // The second call has overwritten the first result, so first now reads "two" as well. Use or
    // copy a result before calling again.
    EXPECT_EQ(first, second);
    EXPECT_STREQ("two", second);
    std::string longText(3000, 'q');
    EXPECT_EQ(static_cast<size_t>(FORMAT_STATIC_SIZE - 1),
              std::strlen(FormatStatic("%s", longText.c_str())));
}
