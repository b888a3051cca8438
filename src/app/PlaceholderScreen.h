#pragma once

#include "vocabulary/BVTabContent.h"

#include "platform/ui/ViewController.h"

// Stands in for a screen whose class is not built into the program yet
// (nothing registered in the storyboard under its identifier): a title, a
// large glyph and a line of text.
class PlaceholderScreen : public platform::ViewController, public BVTabContent {
    Q_OBJECT
public:
    PlaceholderScreen(const QString &title, char32_t glyph, const QString &text, QObject *parent = nullptr);

protected:
    QWidget *loadView() override;

private:
    char32_t m_glyph;
    QString m_text;
};
