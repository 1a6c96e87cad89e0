#pragma once
// Shows the settings writers' failures (trc_user.ini not saved) as error boxes through the
// prompter. The program installs it once at start.
void InstallSettingsPrompt();
