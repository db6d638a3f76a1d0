// The client's script context: which server message the client's script net reads read,
// which message its net writes fill and which state record its state functions use
// while the client calls the game script. The context owns nothing it points to; the
// client sets a value just before a call and clears it after. Main thread only.
#pragma once

class CObjectStates;
class NetworkMessage;

extern NetworkMessage* g_ClientScriptReadMessage;
extern NetworkMessage* g_ClientScriptWriteMessage;
extern CObjectStates* g_ClientScriptStateBuffer;

// Plain stores; null clears.
void SetClientScriptReadMessage(NetworkMessage* message);
void SetClientScriptWriteMessage(NetworkMessage* message);
void SetClientScriptStateBuffer(CObjectStates* states);
