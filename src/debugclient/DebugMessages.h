// The messages the debugger sends to the debug client, read from one datagram.
//
// A datagram holds messages one after the other: a code, then that code's fields. The
// first code that is not known ends the datagram, and so does the end of the data (which
// reads as the code -1). A message cut short reads its missing fields as the buffer does
// past its end: -1 for an int, "" for a string.
//
// This and the buffer make a small static library of their own, so that the tests and
// the fuzz target reach the reader without the client's threads or Lua.
#pragma once

#include "debugclient/NetBuffer.h"

#include <string>

// Message codes, debugger to client.
enum DebuggerMessage
{
    kInStop = 0,
    kInPending = 1,
    kInAccepted = 2,
    kInBaseDirectory = 3,
    kInAddBreakpoint = 4,
    kInRemoveBreakpoint = 5,
    kInClearBreakpoints = 6,
    kInRunControl = 7,
    kInBreakpointAnswer = 8,
    kInLookUp = 9,
    kInWatch = 10,
    kInEvaluate = 11,
    kInGlobals = 12,
    kInSelectTable = 13,
    kInTableMember = 14,
};

// Actions of the run-control message.
enum RunAction
{
    kActionLocals = 0,
    kActionContinue = 1,
    kActionStop = 2,
    kActionBreak = 3,
    kActionStepInto = 4,
    kActionStepOver = 5,
    kActionStepOut = 6,
    kActionRunTo = 7,
};

// One message and its fields; the fields a code does not have keep their defaults.
struct DebugMessage
{
    int code = -1;
    // Run control: the action.
    int action = -1;
    // Base directory: the directory; breakpoints and run to: the file; look-up: the name;
    // watch and evaluate: the expression.
    std::string text;
    // Breakpoints and run to: the line; locals (run control 0), look-up and watch: the
    // stack level; breakpoint answer: the answer; select table: the reference id; table
    // member: the index.
    int number = -1;
};

enum class MessageRead
{
    kMessage,     // one message read
    kEndOfData,   // nothing left: the datagram has ended
    kUnknownCode, // a code that is not known ends the rest of the datagram
};

// Reads the message at the buffer's read position and advances past it.
MessageRead ReadDebugMessage(CNetBuffer& in, DebugMessage* message);
