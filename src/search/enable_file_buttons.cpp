/*
 * Switches Launch and Delete together, so a starting search disables both.
 */
#include "search/search.h"

#include "app/scoutly.h"

void EnableFileButtons(Scoutly& w, bool enabled)
{
    w.LaunchBut.setEnabled(enabled);
    w.DeleteBut.setEnabled(enabled);
}
