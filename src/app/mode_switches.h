#pragma once

class Scoutly;

// The two independent mode choices of the main window: what to look for
// (names or text) and where (a path or drives).
void SwitchToNameMode(Scoutly& window);
void SwitchToTextMode(Scoutly& window);
void SwitchToPathMode(Scoutly& window);
void SwitchToDriveMode(Scoutly& window);

// The current drive of Drive1 changed: Dir1 follows it, or, when the drive
// cannot be read, says so and goes back to the drive Dir1 still shows.
void ChangeDrive(Scoutly& window);
