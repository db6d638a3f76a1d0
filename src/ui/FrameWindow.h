// CFrameWindow: a top-level window with an optional border and caption bar around one
// client panel; it starts hidden and the manager focuses it when shown. CDialogWindow
// makes and owns its client panel (a tab panel for a tabbed dialog, whose caption then
// follows the active tab) and is modal: shown and enabled, it consumes every input event
// that reaches it. The client counts as inside the frame (its container), for the focus
// rules and so that neither can end up inside the other.
#pragma once

#include "ui/Panel.h"

#include <string>

class CTabPanel;

class CFrameWindow : public CWindow
{
public:
    static constexpr int CAPTION_HEIGHT = 30;
    static constexpr int CAPTION_LINE = 255;

    CFrameWindow();
    ~CFrameWindow() override;

    void Destroy() override;
    void Show(bool show) override;
    void Enable(bool enable) override;
    CWindow* WindowFromPoint(const point& p) override;
    void ArrangeChildren() override;
    bool OnInput(const UIInputEvent& event) override;
    CWindow* FindChildByName(const char* name) override;
    void Draw(float frameTime) override;

    rect GetClientRect() const;
    // A panel that holds the frame is refused and the client stays as it was.
    void SetClientWindow(CPanel* panel);
    CPanel* GetClientWindow() const { return clientWindow; }
    bool SetCaptionBackTexture(const char* name);
    void SetCaptionColor(float r, float g, float b, float a);
    // The caption's text: the window's text followed by the active tab's text when the
    // client is a tab panel, at most CAPTION_LINE characters.
    std::string GetCaptionLine() const;

    float captionColor[4] = {1.0f, 0.72f, 0.1f, 1.0f};
    CPanel* clientWindow = nullptr;
    CTexture* captionBackTexture = nullptr;

private:
    void ReleaseCaptionTexture();
};

class CDialogWindow : public CFrameWindow
{
public:
    CDialogWindow();
    ~CDialogWindow() override;

    bool Create(CWindow* parentWindow, const rect& r, const char* name, int windowStyle) override;
    void Destroy() override;
    bool OnInput(const UIInputEvent& event) override;
    // As Create, with a tab panel as the client.
    virtual bool CreateTabbed(CWindow* parentWindow, const rect& r, const char* name,
                              int windowStyle);

    CPanel* GetPanel() const { return clientWindow; }
    // The client when the dialog was made tabbed, else null.
    CTabPanel* GetTabPanel() const;

    uint8_t tabbed = 0;

private:
    // Creates the window and `client` as its client in place of an earlier one.
    bool CreateWithClient(CWindow* parentWindow, const rect& r, const char* name, int windowStyle,
                          CPanel* client);
};
