#pragma once

class Scoutly;

// The current drive of Drive1 changed: Dir1 follows it, or, when the drive
// cannot be read, says so and goes back to the drive Dir1 still shows.
void ChangeDrive(Scoutly& window);

// Volumes came or went: Drive1 and List2 show the drives there are now,
// keeping the user's choice. Where the drive Drive1 showed has gone, the
// user is told so as for a drive not ready (outside a search, which tells
// it itself where it was on it), and Dir1 goes to the drive Drive1 shows now.
void VolumesChanged(Scoutly& window);
