// The Client package's sound side: entity sounds, the listener, every channel at once,
// audio sources and music by id, all on g_AudioDevice (ClientSoundPackage.cpp). Without
// the device a function does nothing and answers its failure value (false or 0). An id
// names what the device's FindSource or FindMusic finds; 0 and negative ids name nothing.
#pragma once

// Entity sounds: by entity index and sound name, the entity's own sound (its sounds
// table, client entities only), else an attached audio object of that name; false (0
// for the id) when neither exists. While "aud_effectson" reads 0 a play or resume
// answers true and starts nothing; the variable reads 0 too before the device made it,
// so then they answer true without a device.
bool lCL_EntSndPlay(int index, const char* name);
bool lCL_EntSndPlayFade(int index, const char* name, float fade);
bool lCL_EntSndPlayPriority(int index, const char* name, int priority);
bool lCL_EntSndPlayPriorityFade(int index, const char* name, int priority, float fade);
bool lCL_EntSndStop(int index, const char* name);
bool lCL_EntSndStopFade(int index, const char* name, float fade);
bool lCL_EntSndStopOnAll(int index, const char* name);
bool lCL_EntSndPause(int index, const char* name);
bool lCL_EntSndPauseFade(int index, const char* name, float fade);
bool lCL_EntSndUnPause(int index, const char* name);
bool lCL_EntSndUnPauseFade(int index, const char* name, float fade);
bool lCL_EntSndIsPaused(int index, const char* name);
bool lCL_EntSndIsPlaying(int index, const char* name);
int lCL_EntSndGetId(int index, const char* name);

// The listener and all channels.
void lCL_AudioListenerSetPosition(float x, float y, float z);
void lCL_AudioListenerSetDirection(float x, float y, float z);
void lCL_AudioListenerSetVelocity(float x, float y, float z);
void lCL_AudioStopAllSources();
void lCL_AudioPauseAllSources();
void lCL_AudioUnPauseAllSources();
void lCL_AudioStopAllMusics();
void lCL_AudioPauseAllMusics();
void lCL_AudioUnPauseAllMusics();

// Audio sources by id. A ".wav" file from `soundsdir`, a ".ogg" one from `musicdir`; a
// name may name a sub-folder but never leave the folder.
int lCL_SoundLoad(const char* file);
void lCL_SoundDestroy(int id);
bool lCL_SoundPlay(int id);
bool lCL_SoundPlayPriority(int id, int priority);
bool lCL_SoundStop(int id);
bool lCL_SoundPause(int id);
bool lCL_SoundUnPause(int id);
bool lCL_SoundIsPlaying(int id);
bool lCL_SoundIsPaused(int id);
bool lCL_SoundSetPitch(int id, float pitch);
bool lCL_SoundSetVolume(int id, float volume);
bool lCL_SoundSetRadius(int id, float radius);
bool lCL_SoundSetNoAttRadius(int id, float radius);
bool lCL_SoundSetLooping(int id, bool on);
bool lCL_SoundSetRelative(int id, bool on);

// Music by id, from `musicdir`.
int lCL_MusicLoad(const char* file);
void lCL_MusicDestroy(int id);
bool lCL_MusicSetVolume(int id, float volume);
bool lCL_MusicPlay(int id, bool looping, bool mainChannel, int priority);
bool lCL_MusicPlayFade(int id, bool looping, bool mainChannel, int priority, float fade);
void lCL_MusicStop(int id);
void lCL_MusicStopFade(int id, float fade);
void lCL_MusicPause(int id);
void lCL_MusicPauseFade(int id, float fade);
void lCL_MusicUnPause(int id);
void lCL_MusicUnPauseFade(int id, float fade);
bool lCL_MusicIsPlaying(int id);
bool lCL_MusicIsPaused(int id);
