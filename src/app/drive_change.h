#pragma once

class Scoutly;

// The current drive of Drive1 changed: Dir1 follows it, or, when the drive
// cannot be read, says so and goes back to the drive Dir1 still shows.
void ChangeDrive(Scoutly& window);
