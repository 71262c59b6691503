/*
 * Enters the card settings dialogs in one call; CardBackEnd::ShowSettingsDialog shows nothing for
 * a card type that has no dialog entered.
 */
#include "capture/cards/carddialogs.h"

#include "capture/cards/dgc133dialog.h"
#include "capture/cards/sdk3000dialog.h"
#include "capture/cards/vt133dialog.h"
#include "capture/cards/vt220dialog.h"
#include "capture/wdm/wdmdialog.h"

void RegisterCardSettingsDialogs() {
    RegisterVt220SettingsDialog();
    RegisterSdk3000SettingsDialog();
    RegisterWdmSettingsDialog();
    RegisterVt133SettingsDialog();
    RegisterDgc133SettingsDialog();
}
