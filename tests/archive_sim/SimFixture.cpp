/*
 * Gives a test a simulated archive home in a temporary folder and the helpers to feed and read it.
 * The fixture points KELVO_SIM_HOME at that folder before the test body runs and removes the
 * variable afterwards; since it belongs to the whole process, two such tests cannot run side by
 * side in one process. The free functions build input for the library (counted strings, handoff
 * documents) and take its output apart again (result XML, index records), so tests compare plain
 * values.
 */
#include "tests/archive_sim/SimFixture.h"

#include <windows.h>
#include <msxml2.h>

#include <cstring>

#include "platform/Msxml.h"
#include "platform/ScopedWin.h"

namespace kelvo::test {
namespace {

// Takes the length from the BSTR itself, so embedded NULs survive; a null BSTR becomes an empty
// string.
std::wstring Text(BSTR b) { return b ? std::wstring(b, ::SysStringLen(b)) : std::wstring(); }

}  // namespace

void SimArchive::SetUp() {
    ASSERT_TRUE(::SetEnvironmentVariableW(L"KELVO_SIM_HOME", dir_.path().c_str()));
    MakeDir(Path(L"Temp"));
}

void SimArchive::TearDown() { ::SetEnvironmentVariableW(L"KELVO_SIM_HOME", nullptr); }

void SimArchive::WriteSwitches(const std::string& lines) const {
    WriteBytes(Path(L"Simulation.ini"), "[Simulation]\r\n" + lines);
}

// For "abc" the result has 16 bytes: code page at 0, character size at 2, reference count at 4,
// length at 8, characters from 12 and a closing NUL at 15. The length is stored as given and not
// checked against the bytes, so the two may differ.
std::vector<char> CountedString(const std::string& bytes, uint16_t codePage, uint16_t charSize, int32_t length) {
    std::vector<char> storage(12 + bytes.size() + 1, '\0');
    const int32_t refCount = -1;
    std::memcpy(storage.data() + 0, &codePage, 2);
    std::memcpy(storage.data() + 2, &charSize, 2);
    std::memcpy(storage.data() + 4, &refCount, 4);
    std::memcpy(storage.data() + 8, &length, 4);
    std::memcpy(storage.data() + 12, bytes.data(), bytes.size());
    return storage;
}

std::vector<Attributes> ReadPatientList(const std::wstring& path) {
    std::vector<Attributes> patients;
    // Declared before the COM pointers, so it is destroyed after they have released their objects.
    ScopedCoInit com;
    ComPtr<IXMLDOMDocument> doc;
    HRESULT hr = ::CoCreateInstance(kClsidDomDocument60, nullptr, CLSCTX_INPROC_SERVER, IID_IXMLDOMDocument,
                                    doc.receiveVoid());
    EXPECT_EQ(hr, S_OK);
    if (FAILED(hr)) return patients;
    // With asynchronous loading off, load returns only when parsing has ended, and ok is final.
    doc->put_async(VARIANT_FALSE);
    ScopedVariant file;
    V_VT(&file.get()) = VT_BSTR;
    V_BSTR(&file.get()) = ::SysAllocString(path.c_str());
    VARIANT_BOOL ok = VARIANT_FALSE;
    doc->load(file.get(), &ok);
    EXPECT_EQ(ok, VARIANT_TRUE) << "result document does not parse";
    if (ok != VARIANT_TRUE) return patients;

    ComPtr<IXMLDOMElement> root;
    doc->get_documentElement(root.receive());
    ScopedBstr rootName;
    if (root) root->get_nodeName(rootName.receive());
    EXPECT_EQ(Text(rootName.get()), L"PatientList");
    if (!root) return patients;

    ComPtr<IXMLDOMNode> child;
    root->get_firstChild(child.receive());
    while (child) {
        ScopedBstr name;
        child->get_nodeName(name.receive());
        DOMNodeType type = NODE_INVALID;
        child->get_nodeType(&type);
        // Comments and white space text between the elements are passed over.
        if (type == NODE_ELEMENT) {
            EXPECT_EQ(Text(name.get()), L"Patient");
            Attributes attributes;
            ComPtr<IXMLDOMNamedNodeMap> map;
            child->get_attributes(map.receive());
            long count = 0;
            if (map) map->get_length(&count);
            for (long i = 0; i < count; ++i) {
                ComPtr<IXMLDOMNode> attribute;
                map->get_item(i, attribute.receive());
                ScopedBstr attributeName;
                ScopedVariant value;
                attribute->get_nodeName(attributeName.receive());
                attribute->get_nodeValue(&value.get());
                attributes[Text(attributeName.get())] = V_VT(&value.get()) == VT_BSTR ? Text(V_BSTR(&value.get()))
                                                                                      : L"";
            }
            patients.push_back(attributes);
        }
        // The sibling is fetched while child still holds the current node; a null sibling ends the
        // loop.
        ComPtr<IXMLDOMNode> next;
        child->get_nextSibling(next.receive());
        child = std::move(next);
    }
    return patients;
}

std::string HandoffLine(const std::string& nummer, const std::string& kurz, const std::string& anmerkung,
                        const std::string& dateiname) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><PatientExtDok PatientNummer=\"" + nummer +
           "\" KurzBezeichnung=\"" + kurz + "\" Anmerkung=\"" + anmerkung + "\" Dateiname=\"" + dateiname + "\"/>\r\n";
}

// A doubled quote inside quotes stands for one quote: a;"b;""c""" gives the two fields a and
// b;"c". An empty record still gives one empty field.
std::vector<std::string> CsvFields(const std::string& record) {
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (size_t i = 0; i < record.size(); ++i) {
        const char c = record[i];
        if (quoted) {
            if (c == '"' && i + 1 < record.size() && record[i + 1] == '"') {
                fields.back() += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                fields.back() += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ';') {
            fields.emplace_back();
        } else {
            fields.back() += c;
        }
    }
    return fields;
}

}  // namespace kelvo::test
