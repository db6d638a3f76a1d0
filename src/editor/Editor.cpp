#include "editor/Editor.h"

#include "editor/WorldEditor.h"

CEditor* g_Editor = nullptr;

bool CanBindKey(int code)
{
    return !(code >= 1 && code <= 5) && code != 27 && code != 96;
}

bool CEditor::Init()
{
    objectPools.SetFactory(POOL_EDITORENTITIES, MakeEditorEntity);
    if (!CMapHandler::Init())
        return false;
    if (UsePools())
        objectPools.InitPathBlockers(-1);
    return true;
}

void CEditor::Shutdown()
{
    CMapHandler::Shutdown();
    if (UsePools())
        objectPools.FreeAll();
}
