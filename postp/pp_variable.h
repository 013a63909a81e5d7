#pragma once
// The pieces a post-processor output line is made of: literal texts, single
// characters given by code, and uses of the post-processor's master
// variables, whose values the writer sets before it writes a section.
// Every text here is UTF-8; the line writer turns it into Windows-1252.

#include <optional>
#include <string>
#include <string_view>

#include "postp/pp_number_format.h"

class mcPP_Variable {
public:
    virtual ~mcPP_Variable() = default;
    // The text to write, and whether the value changed since it was last written.
    virtual std::string GetText(bool& changed);
    virtual bool IsAlwaysOutput() const { return true; }
    bool failed() const { return m_failed; }

protected:
    bool m_failed = false;
};

// A run of literal text of a section line.
class mcPP_ConstantVariable : public mcPP_Variable {
public:
    explicit mcPP_ConstantVariable(std::string text) : m_text(std::move(text)) {}
    std::string GetText(bool& changed) override;

private:
    std::string m_text;
};

// One character given by its Windows-1252 code, 1 to 255 ("[13]").
class mcPP_CharVariable : public mcPP_Variable {
public:
    explicit mcPP_CharVariable(unsigned char code);
    std::string GetText(bool& changed) override;
    unsigned char code() const { return m_code; }

private:
    unsigned char m_code;
};

class mcPP_MasterVariable : public mcPP_Variable {
public:
    mcPP_MasterVariable(std::string longName, std::string shortName, bool numeric);
    bool IsAlwaysOutput() const override { return m_alwaysOutput; }
    virtual void MarkChanged() { m_changed = true; }

    const std::string& longName() const { return m_longName; }
    const std::string& shortName() const { return m_shortName; }
    bool isNumeric() const { return m_numeric; }
    bool isChanged() const { return m_changed; }

protected:
    std::string m_longName;
    std::string m_shortName;
    bool m_numeric;
    bool m_changed = false;
    bool m_alwaysOutput = true;
};

// A number written with its own format "[NAME|A/C|prefix|w.d|scale]".
class mcPP_MasterNumericVariable : public mcPP_MasterVariable {
public:
    // The value before the first SetValue: any real value counts as a change.
    static constexpr double kInitialValue = 987654321.0;
    // Products beyond this are written as 0 (an unset coordinate is DBL_MAX).
    static constexpr double kLargestWritten = 1e30;

    // Takes the long name and its default format; a default that does not
    // read is a programming error.
    mcPP_MasterNumericVariable(std::string longName, std::string_view defaultFormat);

    // Reads a format; on error answers its message and keeps the old format.
    std::optional<std::string> SetFormat(std::string_view format);

    void SetValue(double value);
    double GetValue(bool& changed) const;
    std::string GetText(bool& changed) override;
    // Like GetText, but the changed flag stays set.
    std::string PeekText(bool& changed);
    void MarkChanged() override;

    const std::string& prefix() const { return m_prefix; }
    double scale() const { return m_scale; }
    const mcPP_NumberFormat& numberFormat() const { return m_format; }
    // The prefix and the scaled value as the format writes them.
    std::string FormatValue(double value) const;

private:
    void refreshText();

    double m_value = kInitialValue;
    std::string m_text;
    // The text no longer shows the value. Kept apart from the changed flag:
    // a value changed and then set again to the same value before it was
    // written clears the changed flag, yet its text must still be renewed,
    // or a line would print an older value (or nothing).
    bool m_textStale = true;
    std::string m_prefix;
    mcPP_NumberFormat m_format;
    double m_scale = 1.0;
};

// A text such as the tool or file name; always written, takes no format.
class mcPP_MasterStringVariable : public mcPP_MasterVariable {
public:
    mcPP_MasterStringVariable(std::string longName, std::string shortName);
    // Stores a copy (none becomes empty) and sets the changed flag even when
    // the text is the same.
    void SetText(std::optional<std::string_view> text);
    std::string GetText(bool& changed) override;
    const std::string& text() const { return m_text; }

private:
    std::string m_text;
};

// A use of a master variable in a line; the master belongs to the post-processor.
class mcPP_InstanceVariable : public mcPP_Variable {
public:
    explicit mcPP_InstanceVariable(mcPP_MasterVariable* master);
    std::string GetText(bool& changed) override;
    bool IsAlwaysOutput() const override;
    const mcPP_MasterVariable* master() const { return m_master; }

private:
    mcPP_MasterVariable* m_master;
};
