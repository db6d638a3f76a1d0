// The editor kind's script state over a new map, for the particle-system and FX-system
// editing functions: the editor, a render device in system memory, the particle and FX
// families, the model factories, and Lua helpers that print property sheets.
#pragma once

#include "CoreFixture.h"

#include "../world/SystemMemoryDevice.h"

#include "common/ResourceManager.h"
#include "editor/Editor.h"
#include "fx/FXFamily.h"
#include "fx/ParticleFamily.h"
#include "misc/ModelResource.h"
#include "world/ObjectProperties.h"

#include <gtest/gtest.h>

#include <string>

class FXEditorTest : public CoreTest
{
protected:
    FXEditorTest()
    {
        engine.kind = 2;
        InstallParticleSystemFamily();
        InstallFXSystemFamily();
        g_ResourceManager = &manager;
        InstallModelResourceFactories(&manager);
        dir.MakeDir("maps");
        dir.MakeDir("objects");
        script.InitVM("editor");
    }
    ~FXEditorTest() override
    {
        if (editorReady)
            editor.Shutdown();
        g_Editor = nullptr;
        manager.DeleteAll();
        RemoveModelResourceFactories(&manager);
        g_ResourceManager = nullptr;
    }
    // The editor with a new map, and the sheet helpers in the state.
    void StartWithNewMap()
    {
        ASSERT_TRUE(editor.Init());
        g_Editor = &editor;
        editorReady = true;
        ASSERT_EQ(Run(R"(
            assert(lEd_MapNew() == true)
            -- "category/name" of each property, joined by commas; only one category's
            -- when given.
            function Sheet(props, category)
                local out = {}
                for i = 0, props:GetPropertiesNum() - 1 do
                    local c = props:GetPropertyCategory(i)
                    if not category or c == category then
                        out[#out + 1] = c .. '/' .. props:GetPropertyName(i)
                    end
                end
                return table.concat(out, ',')
            end
            function owned(o) tolua.takeownership(o) return o end
        )"),
                  "");
    }

    // The same text for a sheet made in the test.
    static std::string Sheet(const CObjectProperties& props)
    {
        std::string out;
        for (int i = 0; i < props.GetPropertiesNum(); ++i)
            out += std::string(out.empty() ? "" : ",") + props.GetPropertyCategory(i) + "/" +
                   props.GetPropertyName(i);
        return out;
    }

    SystemMemoryDevice device;
    CResourceManager manager;
    CEditor editor;
    bool editorReady = false;
};
