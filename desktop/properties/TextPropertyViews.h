#pragma once

#include "desktop/properties/BasePropertyView.h"

class QPushButton;

// Text properties: a line edit as wide as its text; every keystroke writes, one event later.
class StringPropertyView : public BasePropertyView
{
    Q_OBJECT
public:
    StringPropertyView(AbstractMetaDescription *description, QWidget *parent = nullptr);

public slots:
    // The view stops following the description altogether.
    void nullifyEditor() override;

protected slots:
    void metaValueChanged(QVariant value) override;
};

// Long text properties ("Multiline"): a plain-text editor.
class MultilinePropertyView : public BasePropertyView
{
    Q_OBJECT
public:
    MultilinePropertyView(AbstractMetaDescription *description, QWidget *parent = nullptr);

protected slots:
    void metaValueChanged(QVariant value) override;
};

// File and folder paths ("PickFile:<extensions>", "PickFolder"): a line edit beside a button that
// opens the file or folder dialog.
class SpecialPropertyView : public BasePropertyView
{
    Q_OBJECT
public:
    SpecialPropertyView(AbstractMetaDescription *description, QWidget *parent = nullptr);

    QPushButton *pickButton() const { return m_pickButton; }
    // The file dialog's filter for the description's extensions.
    QString fileFilter() const;

    static const QString FolderIcon;

protected slots:
    void metaValueChanged(QVariant value) override;

private:
    void pick();

    QPushButton *m_pickButton = nullptr;
};
