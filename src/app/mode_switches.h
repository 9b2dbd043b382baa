#pragma once

class Scoutly;

// The two independent mode choices of the main window: what to look for
// (names or text) and where (a path or drives).
void SwitchToNameMode(Scoutly& window);
void SwitchToTextMode(Scoutly& window);
void SwitchToPathMode(Scoutly& window);
void SwitchToDriveMode(Scoutly& window);
