#pragma once

#include "desktop/properties/BasePropertyView.h"

class DoubleSpinBoxWithSuggestions;
class QSlider;
class QSpinBox;

// Integer properties (any type name containing "int"): a spin box with the declared limits.
class IntPropertyView : public BasePropertyView
{
    Q_OBJECT
public:
    IntPropertyView(AbstractMetaDescription *description, QWidget *parent = nullptr);

public slots:
    void up() override;
    void down() override;

protected slots:
    void metaValueChanged(QVariant value) override;
};

// Floating-point properties: a spin box with limits, "Precision" and stepping along "Suggestions".
class DoublePropertyView : public BasePropertyView
{
    Q_OBJECT
public:
    DoublePropertyView(AbstractMetaDescription *description, QWidget *parent = nullptr);

    // Decimals that show `value` exactly, up to six.
    static int decimalsOf(double value);

public slots:
    void up() override;
    void down() override;

protected slots:
    void metaValueChanged(QVariant value) override;
};

// Integer properties shown as a slider beside a spin box.
class SliderPropertyView : public BasePropertyView
{
    Q_OBJECT
public:
    SliderPropertyView(AbstractMetaDescription *description, QWidget *parent = nullptr);

protected slots:
    void metaValueChanged(QVariant value) override;

private:
    QSlider *m_slider = nullptr;
    QSpinBox *m_spinBox = nullptr;
};
