#pragma once

#include <QLabel>

// A one-line label for a text that may not fit: it shows what fits, ending in "…", and then holds
// the whole text as its tooltip. It cuts again whenever the text, the width or the font changes.
class TElidedLabel : public QLabel
{
    Q_OBJECT
public:
    explicit TElidedLabel(QWidget* parent = nullptr);

    void SetFullText(const QString& text);
    QString FullText() const { return m_fullText; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void Elide();

    QString m_fullText;
};
