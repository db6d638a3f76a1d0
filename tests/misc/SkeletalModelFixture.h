// Skeletal models over the Cal3D fixture files (Cal3DFiles.h): the files of one model
// in the models folder, and loads of a .cmdl written beside them.
#pragma once

#include "Cal3DFiles.h"
#include "ModelFixture.h"

#include "misc/SkeletalModelResource.h"

#include <string>

class SkeletalModelFixture : public ModelFixture
{
protected:
    void SetUp() override
    {
        ModelFixture::SetUp();
        if (HasFatalFailure())
            return;
        WriteFiles("");
    }
    // The Cal3D files of one model in models/<folder>.
    void WriteFiles(const std::string& folder)
    {
        const std::string base = dir.Join("models/" + folder);
        if (!folder.empty())
            dir.MakeDir("models/" + folder);
        ASSERT_TRUE(cal3dfiles::WriteSkeleton(base + "body.csf"));
        ASSERT_TRUE(cal3dfiles::WriteMesh(base + "body.cmf", 1, 2));
        ASSERT_TRUE(cal3dfiles::WriteMaterial(base + "skin.crf", "maps\\skin.png"));
        ASSERT_TRUE(cal3dfiles::WriteAnimation(base + "walk.caf", 1.5f));
    }
    // Writes the .cmdl text as models/<name> and loads it, with the console cleared first.
    CSkeletalModelResource* Load(const std::string& name, const std::string& text)
    {
        dir.WriteFile("models/" + name, text);
        console.text.clear();
        return static_cast<CSkeletalModelResource*>(
            manager.LoadSkeletalModel(nullptr, name.c_str()));
    }
};
