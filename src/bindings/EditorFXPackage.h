// The FX editor's script functions, registered by the Editor package in their place.
// They work on the current FX system (the selected one, else the one the FX editor
// edits) and on its active stage; loading and saving need the FX system selected.
#pragma once

class CObjectProperties;

bool lEd_FXSysAdd();
void lEd_FXSysNew();
bool lEd_FXSysLoad(const char* name);
bool lEd_FXSysSave(const char* name);
bool lEd_FXSysRecalcBBox();
bool lEd_FXSysPlay();
bool lEd_FXSysPlayStage(int index);
bool lEd_FXSysStop();
bool lEd_FXSysIsPlaying();
bool lEd_FXSysAddStage();
bool lEd_FXSysDeleteStage(int index);
bool lEd_FXSysGetStageProperties(int index, CObjectProperties* props);
bool lEd_FXSysSetStageProperties(int index, CObjectProperties* props);
int lEd_FXSysGetStagesCount();
int lEd_FXSysGetActiveStage();
bool lEd_FXSysSetActiveStage(int index);
bool lEd_FXSysStageAddLight();
bool lEd_FXSysStageAddParticleSystem();
bool lEd_FXSysStageAddBillboard();
bool lEd_FXSysStageAddModel(const char* fileName);
bool lEd_FXSysStageSelectObject(int index);
bool lEd_FXSysStageResetObject(int index);
bool lEd_FXSysStageDeleteObject(int index);
int lEd_FXSysStageGetObjectsCount();
bool lEd_FXSysStageGetObjectProperties(int index, CObjectProperties* props);
bool lEd_FXSysStageSetObjectProperties(int index, CObjectProperties* props);
const char* lEd_FXSysStageGetObjectName(int index);
int lEd_FXSysStageAddAffector(int kind);
void lEd_FXSysStageRemoveAffector(int index);
const char* lEd_FXSysStageGetAffectorName(int index);
int lEd_FXSysStageGetNumAffectors();
bool lEd_FXSysStageGetAffectorProperties(int index, CObjectProperties* props);
bool lEd_FXSysStageSetAffectorProperties(int index, CObjectProperties* props);
