// The settings dialogs of the capture cards, reached through "视频设置".
#pragma once

// Registers the dialogs of the VT220, SDK3000, WDM and VT133 cards (the OK board shows its own).
void RegisterCardSettingsDialogs();
