/*
 * Defines the three script context pointers, null until set, with setters that replace the stored
 * pointer and neither free nor check the one before.
 */
#include "client/ClientScriptContext.h"

NetworkMessage* g_ClientScriptReadMessage = nullptr;
NetworkMessage* g_ClientScriptWriteMessage = nullptr;
CObjectStates* g_ClientScriptStateBuffer = nullptr;

void SetClientScriptReadMessage(NetworkMessage* message)
{
    g_ClientScriptReadMessage = message;
}

void SetClientScriptWriteMessage(NetworkMessage* message)
{
    g_ClientScriptWriteMessage = message;
}

void SetClientScriptStateBuffer(CObjectStates* states)
{
    g_ClientScriptStateBuffer = states;
}
