/*
 * Turns the text of an ATI fragment shader, written as a list of C-like GL calls, into the real
 * calls through g_GL. RunATIFragmentShaderText strips blanks and comments and cuts the text at
 * semicolons; RunStatement splits each piece into tokens and hands them to RunCoordinate or RunOp,
 * which translate the GL names through the tables here and issue the call. Statements run as they
 * are read, so a failure stops the work but leaves the earlier calls issued. The shader definition
 * is neither opened nor closed here, so the caller has to have one open.
 */
#include "gfx/ATIShaderFile.h"

#include "gfx/GLDispatch.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

namespace
{
// Longest statement in characters, counted after blanks are removed.
constexpr size_t MAX_STATEMENT = 1023;
// How many numbered names are accepted per family. This bounds only the spelling; whether GL takes
// a given register or constant shows in the error check after the call.
constexpr int ATI_RANGE = 32;

// One row of a lookup table: a GL constant's exact spelling and its value.
struct Name
{
    const char* text;
    GLuint value;
};

const Name kSwizzles[] = {
    {"GL_SWIZZLE_STR_ATI", GL_SWIZZLE_STR_ATI},
    {"GL_SWIZZLE_STQ_ATI", GL_SWIZZLE_STQ_ATI},
    {"GL_SWIZZLE_STR_DR_ATI", GL_SWIZZLE_STR_DR_ATI},
    {"GL_SWIZZLE_STQ_DQ_ATI", GL_SWIZZLE_STQ_DQ_ATI},
    {"GL_SWIZZLE_STRQ_ATI", GL_SWIZZLE_STRQ_ATI},
    {"GL_SWIZZLE_STRQ_DQ_ATI", GL_SWIZZLE_STRQ_DQ_ATI},
};
const Name kOps[] = {
    {"GL_MOV_ATI", GL_MOV_ATI},           {"GL_ADD_ATI", GL_ADD_ATI},
    {"GL_MUL_ATI", GL_MUL_ATI},           {"GL_SUB_ATI", GL_SUB_ATI},
    {"GL_DOT3_ATI", GL_DOT3_ATI},         {"GL_DOT4_ATI", GL_DOT4_ATI},
    {"GL_MAD_ATI", GL_MAD_ATI},           {"GL_LERP_ATI", GL_LERP_ATI},
    {"GL_CND_ATI", GL_CND_ATI},           {"GL_CND0_ATI", GL_CND0_ATI},
    {"GL_DOT2_ADD_ATI", GL_DOT2_ADD_ATI},
};
// The unnumbered names an op argument may read from; Source tries them after the registers and
// constants.
const Name kSpecialSources[] = {
    {"GL_ZERO", GL_ZERO},
    {"GL_ONE", GL_ONE},
    {"GL_PRIMARY_COLOR", GL_PRIMARY_COLOR},
    {"GL_SECONDARY_INTERPOLATOR_ATI", GL_SECONDARY_INTERPOLATOR_ATI},
};
const Name kReplicates[] = {
    {"GL_NONE", GL_NONE}, {"GL_RED", GL_RED},     {"GL_GREEN", GL_GREEN},
    {"GL_BLUE", GL_BLUE}, {"GL_ALPHA", GL_ALPHA},
};
const Name kMaskBits[] = {
    {"GL_RED_BIT_ATI", GL_RED_BIT_ATI},
    {"GL_GREEN_BIT_ATI", GL_GREEN_BIT_ATI},
    {"GL_BLUE_BIT_ATI", GL_BLUE_BIT_ATI},
};
const Name kDestinationModifierBits[] = {
    {"GL_2X_BIT_ATI", GL_2X_BIT_ATI},
    {"GL_4X_BIT_ATI", GL_4X_BIT_ATI},
    {"GL_8X_BIT_ATI", GL_8X_BIT_ATI},
    {"GL_HALF_BIT_ATI", GL_HALF_BIT_ATI},
    {"GL_QUARTER_BIT_ATI", GL_QUARTER_BIT_ATI},
    {"GL_EIGHTH_BIT_ATI", GL_EIGHTH_BIT_ATI},
    {"GL_SATURATE_BIT_ATI", GL_SATURATE_BIT_ATI},
};
// Kept apart from the destination modifiers because the sets differ: GL_2X_BIT_ATI is in both, but
// GL_NEGATE_BIT_ATI is known only here and GL_SATURATE_BIT_ATI only there.
const Name kArgumentModifierBits[] = {
    {"GL_2X_BIT_ATI", GL_2X_BIT_ATI},
    {"GL_COMP_BIT_ATI", GL_COMP_BIT_ATI},
    {"GL_NEGATE_BIT_ATI", GL_NEGATE_BIT_ATI},
    {"GL_BIAS_BIT_ATI", GL_BIAS_BIT_ATI},
};

// Linear, case-sensitive search. On a miss *value is left untouched, which lets callers try one
// table after another with the same output.
template <size_t N> bool FromTable(const Name (&table)[N], const std::string& token, GLuint* value)
{
    for (const Name& name : table)
        if (token == name.text)
        {
            *value = name.value;
            return true;
        }
    return false;
}

// "<prefix><n><suffix>" for n in 0..31, written exactly as GL names it.
bool Numbered(const std::string& token, const char* prefix, const char* suffix, GLuint first,
              GLuint* value)
{
    for (int n = 0; n < ATI_RANGE; ++n)
    {
        // The longest name built is a GL_TEXTURE one with two digits, 16 characters and the
        // terminator, so nothing is cut off.
        char text[40];
        std::snprintf(text, sizeof(text), "%s%d%s", prefix, n, suffix);
        // Comparing the whole name keeps GL_REG_1_ATI apart from GL_REG_12_ATI and refuses padded
        // numbers such as GL_REG_05_ATI. The value relies on GL numbering each family
        // consecutively: GL_CON_3_ATI gives GL_CON_0_ATI + 3.
        if (token == text)
        {
            *value = first + GLuint(n);
            return true;
        }
    }
    return false;
}

bool Register(const std::string& t, GLuint* v)
{
    return Numbered(t, "GL_REG_", "_ATI", GL_REG_0_ATI, v);
}
bool Constant(const std::string& t, GLuint* v)
{
    return Numbered(t, "GL_CON_", "_ATI", GL_CON_0_ATI, v);
}
bool TextureUnit(const std::string& t, GLuint* v)
{
    return Numbered(t, "GL_TEXTURE", "_ARB", GL_TEXTURE0_ARB, v);
}
bool Source(const std::string& t, GLuint* v)
{
    return Register(t, v) || Constant(t, v) || FromTable(kSpecialSources, t, v);
}

// A bit list never fails: more than three parts give 0, unknown parts add nothing.
template <size_t N> GLuint BitList(const Name (&bits)[N], const std::string& token)
{
    // Starts with one empty part so that the loop can append to back() at once; a token without
    // '|' stays a single part.
    std::vector<std::string> parts(1);
    for (char c : token)
    {
        if (c == '|')
            parts.emplace_back();
        else
            parts.back() += c;
    }
    if (parts.size() > 3)
        return 0;
    // GL_RED_BIT_ATI|GL_BLUE_BIT_ATI gives both bits together, while a plain 0 or GL_NONE matches
    // no row and leaves 0.
    GLuint value = 0;
    for (const std::string& part : parts)
    {
        GLuint bit = 0;
        if (FromTable(bits, part, &bit))
            value |= bit;
    }
    return value;
}

struct Argument
{
    GLuint source = 0, replicate = 0, modifier = 0;
};

// Reads three tokens from index at: source, replicate, modifier list. It does no bounds check, so
// the caller must have verified the token count first, as RunOp does.
bool ParseArgument(const std::vector<std::string>& t, size_t at, Argument* arg)
{
    if (!Source(t[at], &arg->source) || !FromTable(kReplicates, t[at + 1], &arg->replicate))
        return false;
    arg->modifier = BitList(kArgumentModifierBits, t[at + 2]);
    return true;
}

// Statement names ignore case, unlike the GL constants, which FromTable and Numbered match
// exactly.
bool NameIs(const std::string& token, const char* name)
{
    return strcasecmp(token.c_str(), name) == 0;
}

// One colour or alpha op: `args` arguments after op, destination and its one or two
// bit lists (colour ops have a mask, alpha ops none).
bool RunOp(const std::vector<std::string>& t, bool color, int args)
{
    // Tokens before the first argument: name, op, destination, modifier and, for colour, the mask.
    // A two-argument colour op therefore needs 5 + 2 * 3 = 11 tokens, with its arguments starting
    // at 5 and 8. The exact count makes all later indexing into t valid.
    size_t fixed = color ? 5 : 4;
    if (t.size() != fixed + size_t(args) * 3)
        return false;
    GLuint op = 0, destination = 0;
    if (!FromTable(kOps, t[1], &op) || !Register(t[2], &destination))
        return false;
    GLuint mask = color ? BitList(kMaskBits, t[3]) : 0;
    GLuint modifier = BitList(kDestinationModifierBits, t[color ? 4 : 3]);
    Argument a[3];
    for (int i = 0; i < args; ++i)
        if (!ParseArgument(t, fixed + size_t(i) * 3, &a[i]))
            return false;
    if (color)
    {
        // The entry points are tested for null because a driver without the extension may not
        // supply them; the statement then fails instead of calling through a null pointer.
        if (args == 1 && g_GL.ColorFragmentOp1ATI)
            g_GL.ColorFragmentOp1ATI(op, destination, mask, modifier, a[0].source, a[0].replicate,
                                     a[0].modifier);
        else if (args == 2 && g_GL.ColorFragmentOp2ATI)
            g_GL.ColorFragmentOp2ATI(op, destination, mask, modifier, a[0].source, a[0].replicate,
                                     a[0].modifier, a[1].source, a[1].replicate, a[1].modifier);
        else if (args == 3 && g_GL.ColorFragmentOp3ATI)
            g_GL.ColorFragmentOp3ATI(op, destination, mask, modifier, a[0].source, a[0].replicate,
                                     a[0].modifier, a[1].source, a[1].replicate, a[1].modifier,
                                     a[2].source, a[2].replicate, a[2].modifier);
        else
            return false;
    }
    else
    {
        if (args == 1 && g_GL.AlphaFragmentOp1ATI)
            g_GL.AlphaFragmentOp1ATI(op, destination, modifier, a[0].source, a[0].replicate,
                                     a[0].modifier);
        else if (args == 2 && g_GL.AlphaFragmentOp2ATI)
            g_GL.AlphaFragmentOp2ATI(op, destination, modifier, a[0].source, a[0].replicate,
                                     a[0].modifier, a[1].source, a[1].replicate, a[1].modifier);
        else if (args == 3 && g_GL.AlphaFragmentOp3ATI)
            g_GL.AlphaFragmentOp3ATI(op, destination, modifier, a[0].source, a[0].replicate,
                                     a[0].modifier, a[1].source, a[1].replicate, a[1].modifier,
                                     a[2].source, a[2].replicate, a[2].modifier);
        else
            return false;
    }
    // GL keeps an error until it is read, so one still pending from before this call also makes
    // the statement fail.
    return g_GL.GetError() == GL_NO_ERROR;
}

// glPassTexCoordATI and glSampleMapATI: destination, a texture unit or register, swizzle.
bool RunCoordinate(const std::vector<std::string>& t, bool sample)
{
    if (t.size() != 4)
        return false;
    GLuint destination = 0, coordinate = 0, swizzle = 0;
    // The coordinate may be a texture unit or a register; a failed TextureUnit leaves coordinate
    // unchanged for Register to fill.
    if (!Register(t[1], &destination) ||
        !(TextureUnit(t[2], &coordinate) || Register(t[2], &coordinate)) ||
        !FromTable(kSwizzles, t[3], &swizzle))
        return false;
    auto call = sample ? g_GL.SampleMapATI : g_GL.PassTexCoordATI;
    if (!call)
        return false;
    call(destination, coordinate, swizzle);
    return g_GL.GetError() == GL_NO_ERROR;
}

bool RunStatement(const std::string& text)
{
    std::vector<std::string> tokens;
    std::string current;
    for (char c : text)
    {
        // Brackets and commas are equal separators and empty tokens are dropped, so nesting and
        // doubled commas are not checked.
        // glSampleMapATI(GL_REG_0_ATI,GL_TEXTURE0_ARB,GL_SWIZZLE_STR_ATI) becomes four tokens, the
        // name being token 0.
        if (c == '(' || c == ')' || c == ',')
        {
            if (!current.empty())
                tokens.push_back(current);
            current.clear();
        }
        else
            current += c;
    }
    if (!current.empty())
        tokens.push_back(current);
    if (tokens.empty())
        return false;

    const std::string& name = tokens[0];
    // Accepted without any GL call, and it does not stop the reading: statements after it still
    // run.
    if (NameIs(name, "END"))
        return true;
    if (NameIs(name, "glPassTexCoordATI"))
        return RunCoordinate(tokens, false);
    if (NameIs(name, "glSampleMapATI"))
        return RunCoordinate(tokens, true);
    static const struct
    {
        const char* name;
        bool color;
        int args;
    } kOpStatements[] = {
        {"glColorFragmentOp1ATI", true, 1},  {"glColorFragmentOp2ATI", true, 2},
        {"glColorFragmentOp3ATI", true, 3},  {"glAlphaFragmentOp1ATI", false, 1},
        {"glAlphaFragmentOp2ATI", false, 2}, {"glAlphaFragmentOp3ATI", false, 3},
    };
    for (const auto& op : kOpStatements)
        if (NameIs(name, op.name))
            return RunOp(tokens, op.color, op.args);
    return false;
}
} // namespace

bool RunATIFragmentShaderText(const char* text, size_t length)
{
    std::string statement;
    for (size_t i = 0; i < length; ++i)
    {
        char c = text[i];
        // Blanks vanish even inside a statement, so calls may span lines and BitList can compare
        // the parts around '|' without trimming.
        if (c == '\0' || c == '\t' || c == '\n' || c == ' ')
            continue;
        if (c == '#')
        {
            // Stops just before the newline, which the outer loop then skips as a blank; the bound
            // covers a comment on the last line.
            while (i + 1 < length && text[i + 1] != '\n')
                ++i;
            // Whatever was gathered before the '#' is dropped too, so a comment belongs between
            // statements, not inside one.
            statement.clear();
            continue;
        }
        if (c == ';')
        {
            // An empty statement ends the file as a failure, like an unknown one.
            if (statement.empty() || !RunStatement(statement))
                return false;
            statement.clear();
            continue;
        }
        // The 1024th character of one statement fails the whole text.
        if (statement.size() == MAX_STATEMENT)
            return false;
        statement += c;
    }
    // Characters left after the last semicolon are not run and do not count as a failure; empty
    // text succeeds as well.
    return true;
}
