#include "app/mode_switches.h"

#include "app/scoutly.h"

void SwitchToNameMode(Scoutly& w)
{
    w.SpecLbl.setCaption(QStringLiteral("File Name :"));
    w.SpecTB.setAccessibleName(QStringLiteral("File name"));
    w.FoundLbl.setCaption(QStringLiteral("Found files :"));
    w.MatchCaseCB.setVisible(false);
    w.SpecTB.setText(QStringLiteral("*.*"));
    w.TextTB.setVisible(false);
    w.forgetTextHit();
    w.List1.clear();
    w.List1.setVisible(true);
    w.SearchingTB.setVisible(false);
    w.SearchingLbl.setVisible(false);
    w.LaunchBut.setEnabled(false);
}

void SwitchToTextMode(Scoutly& w)
{
    w.SpecLbl.setCaption(QStringLiteral("Text :"));
    w.SpecTB.setAccessibleName(QStringLiteral("Text"));
    w.FoundLbl.setCaption(QStringLiteral("Found text :"));
    w.MatchCaseCB.setVisible(true);
    w.SpecTB.setText(QString());
    w.TextTB.setVisible(true);
    w.forgetTextHit();
    w.List1.clear();
    w.List1.setVisible(false);
    w.SearchingTB.setVisible(false);
    w.SearchingLbl.setVisible(false);
    w.SearchingTB.setText(QString());
    w.SpecTB.setFocus();
    w.LaunchBut.setEnabled(false);
}

void SwitchToPathMode(Scoutly& w)
{
    w.Drive1.setVisible(true);
    w.Dir1.setVisible(true);
    w.List2.setVisible(false);
}

void SwitchToDriveMode(Scoutly& w)
{
    w.Drive1.setVisible(false);
    w.Dir1.setVisible(false);
    w.List2.setVisible(true);
}
