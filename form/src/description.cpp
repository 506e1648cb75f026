// Turns the XML of a layout description into the control table.
#include "velmoor/form/description.h"

#include "velmoor/form/errors.h"
#include "xml.h"

#include <charconv>

namespace velmoor::form {

namespace {

[[noreturn]] void fail(const std::string& what)
{
    throw ELayoutError("The layout description is not usable: " + what);
}

long long toNumber(const xml::Element& e, const std::string& where)
{
    std::string_view s = e.text;
    while (!s.empty() && (s.front() == ' ' || s.front() == '\n' || s.front() == '\r' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\n' || s.back() == '\r' || s.back() == '\t'))
        s.remove_suffix(1);
    long long value = 0;
    const char* first = s.data();
    const char* last = s.data() + s.size();
    if (!s.empty() && *first == '+') ++first;
    const auto [ptr, ec] = std::from_chars(first, last, value);
    if (s.empty() || ec != std::errc() || ptr != last || value < -1000000000LL || value > 1000000000LL)
        fail(where + ": \"" + e.text + "\" is not a number");
    return value;
}

Value valueOf(const xml::Element& property, const std::string& where)
{
    if (property.children.size() != 1) fail(where + " must hold exactly one value");
    const xml::Element& v = property.children.front();
    Value value;
    if (v.name == "string" || v.name == "cstring" || v.name == "enum" || v.name == "set") {
        value.kind = Value::Kind::String;
        value.text = v.text;
    } else if (v.name == "number") {
        value.kind = Value::Kind::Number;
        value.number = toNumber(v, where);
    } else if (v.name == "bool") {
        value.kind = Value::Kind::Bool;
        if (v.text == "true") value.boolean = true;
        else if (v.text == "false") value.boolean = false;
        else fail(where + ": \"" + v.text + "\" is not true or false");
    } else if (v.name == "rect") {
        value.kind = Value::Kind::Rect;
        auto part = [&](const char* name) -> int {
            const xml::Element* p = v.child(name);
            if (!p) fail(where + " lacks <" + name + ">");
            return static_cast<int>(toNumber(*p, where));
        };
        value.rect = Rect{part("x"), part("y"), part("width"), part("height")};
        if (value.rect.width < 0 || value.rect.height < 0) fail(where + " has a negative size");
    } else {
        fail(where + " has a value of the unknown kind <" + v.name + ">");
    }
    return value;
}

// One <widget>: its properties; child widgets are refused unless allowed.
ControlDescription control(const xml::Element& widget, std::vector<const xml::Element*>* children)
{
    ControlDescription c;
    const std::string* cls = widget.attribute("class");
    const std::string* name = widget.attribute("name");
    if (!cls || cls->empty()) fail("a control has no class");
    if (!name || name->empty()) fail("a control of class " + *cls + " has no name");
    c.className = *cls;
    c.name = *name;
    bool haveGeometry = false;
    for (const xml::Element& e : widget.children) {
        if (e.name == "property") {
            const std::string* pname = e.attribute("name");
            if (!pname || pname->empty()) fail("a property of " + c.name + " has no name");
            const std::string where = c.name + "." + *pname;
            Property p;
            p.name = *pname;
            p.value = valueOf(e, where);
            const std::string* stdset = e.attribute("stdset");
            p.standard = !(stdset && *stdset == "0");
            if (c.find(p.name) || (p.name == "geometry" && haveGeometry)) fail(where + " is given twice");
            if (p.name == "geometry") {
                if (p.value.kind != Value::Kind::Rect) fail(where + " is not a rectangle");
                c.bounds = p.value.rect;
                haveGeometry = true;
            } else {
                c.properties.push_back(std::move(p));
            }
        } else if (e.name == "widget") {
            if (!children) fail("control " + c.name + " holds controls of its own, which windows here do not use");
            children->push_back(&e);
        } else if (e.name == "attribute") {
            // Designer-only information about a control inside a container: not used.
        } else {
            fail("control " + c.name + " holds <" + e.name + ">, which windows here do not use");
        }
    }
    if (!haveGeometry) fail("control " + c.name + " has no geometry");
    return c;
}

} // namespace

const Property* ControlDescription::find(std::string_view propertyName) const
{
    for (const Property& p : properties)
        if (p.name == propertyName) return &p;
    return nullptr;
}

std::optional<std::string> ControlDescription::stringProperty(std::string_view propertyName) const
{
    const Property* p = find(propertyName);
    if (!p) return std::nullopt;
    if (p->value.kind != Value::Kind::String) fail(name + "." + std::string(propertyName) + " is not a text");
    return p->value.text;
}

std::optional<long long> ControlDescription::numberProperty(std::string_view propertyName) const
{
    const Property* p = find(propertyName);
    if (!p) return std::nullopt;
    if (p->value.kind != Value::Kind::Number) fail(name + "." + std::string(propertyName) + " is not a number");
    return p->value.number;
}

std::optional<bool> ControlDescription::boolProperty(std::string_view propertyName) const
{
    const Property* p = find(propertyName);
    if (!p) return std::nullopt;
    if (p->value.kind != Value::Kind::Bool) fail(name + "." + std::string(propertyName) + " is not true or false");
    return p->value.boolean;
}

std::string ControlDescription::text() const
{
    if (auto t = stringProperty("text")) return *t;
    if (auto t = stringProperty("plainText")) return *t;
    return {};
}

int FormDescription::indexOf(std::string_view name) const
{
    for (std::size_t i = 0; i < controls.size(); ++i)
        if (controls[i].name == name) return static_cast<int>(i);
    return -1;
}

FormDescription ParseFormDescription(std::string_view document)
{
    const xml::Element root = xml::Parse(document);
    if (root.name != "ui") fail("the root element is <" + root.name + ">, not <ui>");
    FormDescription form;
    const xml::Element* widget = nullptr;
    for (const xml::Element& e : root.children) {
        if (e.name == "class") {
            form.className = e.text;
        } else if (e.name == "widget") {
            if (widget) fail("it describes more than one window");
            widget = &e;
        } else if (e.name == "tabstops") {
            for (const xml::Element& t : e.children) {
                if (t.name != "tabstop") fail("<tabstops> holds <" + t.name + ">");
                form.tabOrder.push_back(t.text);
            }
        }
        // <customwidgets>, <resources> and <connections> serve the designer only.
    }
    if (!widget) fail("it describes no window");
    std::vector<const xml::Element*> children;
    form.window = control(*widget, &children);
    for (const xml::Element* child : children) {
        ControlDescription c = control(*child, nullptr);
        if (c.name == form.window.name || form.indexOf(c.name) >= 0) fail("two controls are named " + c.name);
        form.controls.push_back(std::move(c));
    }
    for (std::size_t i = 0; i < form.tabOrder.size(); ++i) {
        if (form.indexOf(form.tabOrder[i]) < 0)
            fail("the tab order names " + form.tabOrder[i] + ", which is no control");
        for (std::size_t j = 0; j < i; ++j)
            if (form.tabOrder[j] == form.tabOrder[i]) fail("the tab order names " + form.tabOrder[i] + " twice");
    }
    if (form.className.empty()) fail("it names no window class");
    return form;
}

} // namespace velmoor::form
