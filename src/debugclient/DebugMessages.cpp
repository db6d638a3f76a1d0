/*
 * Decodes one message per call: the code just read picks which fields follow, and the result tells
 * the caller's loop whether to call again or drop the rest of the datagram.
 */
#include "debugclient/DebugMessages.h"

MessageRead ReadDebugMessage(CNetBuffer& in, DebugMessage* message)
{
    *message = DebugMessage();
    message->code = in.ReadInt();
    switch (message->code)
    {
    case kInStop:
    case kInPending:
    case kInAccepted:
    case kInClearBreakpoints:
    case kInGlobals:
        break;
    case kInBaseDirectory:
    case kInEvaluate:
        message->text = in.ReadString();
        break;
    case kInAddBreakpoint:
    case kInRemoveBreakpoint:
    case kInLookUp:
    case kInWatch:
        message->text = in.ReadString();
        message->number = in.ReadInt();
        break;
    case kInRunControl:
        message->action = in.ReadInt();
        // The length depends on the action. After code 7, the ints 0, 2 give action 0 and number
        // 2, while action 1 ends the message at once, so the next int is already another message's
        // code.
        if (message->action == kActionLocals)
        {
            message->number = in.ReadInt();
        }
        else if (message->action == kActionRunTo)
        {
            message->text = in.ReadString();
            message->number = in.ReadInt();
        }
        break;
    case kInBreakpointAnswer:
    case kInSelectTable:
    case kInTableMember:
        message->number = in.ReadInt();
        break;
    default:
        // The end of the data reads as -1 too; only a code that was there is unknown.
        return in.readPosition <= in.length ? MessageRead::kUnknownCode : MessageRead::kEndOfData;
    }
    return MessageRead::kMessage;
}
