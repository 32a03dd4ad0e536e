/*
 * Builds the text that describes a PDF as a whole: its dates in two spellings, the keys of its
 * CALS records and its XMP packet. xmpPacket joins fixed XML with the dates, the producer and the
 * records, and adds the extension schema only for PDF/A. extensionSchema and recordDescription
 * pick records by the same isDocumentRecord test, so that in a PDF/A file each record value has
 * its property declared. The functions share no changing state and can be called in any order.
 */
#include "export/pdf_metadata.h"

#include <cstdio>

#include "export/record_text.h"

namespace cals::exports {

namespace {

// The schema and the record values both take the namespace from here, since a property is matched
// to its declaration by this string.
constexpr const char* recordNamespace = "http://calsfilter.org/ns/cals-records/1.0/";

// Makes text fit for element content or a double-quoted attribute. The result can be longer than
// the input: A&B grows from 3 characters to 7.
std::string escapeXml(const std::string& text) {
    std::string escaped;
    for (char c : text) {
        switch (c) {
            case '&':
                escaped += "&amp;";
                break;
            case '<':
                escaped += "&lt;";
                break;
            case '>':
                escaped += "&gt;";
                break;
            case '"':
                escaped += "&quot;";
                break;
            // The cast matters where char is signed: a UTF-8 byte such as 0xC3 would be negative
            // there and count as a control character. A carriage return does become a space.
            default:
                // Control characters cannot stand in XML 1.0.
                if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n') {
                    escaped += ' ';
                } else {
                    escaped += c;
                }
        }
    }
    return escaped;
}

// The keyword is written unescaped here, and recordDescription uses it as an element name, so a
// keyword that isDocumentRecord accepts must also be a valid XML name.
std::string extensionSchema(const std::vector<Record>& records) {
    std::string properties;
    for (const Record& record : records) {
        if (!isDocumentRecord(record.keyword)) continue;
        properties +=
            "            <rdf:li rdf:parseType=\"Resource\">\n"
            "              <pdfaProperty:name>" +
            record.keyword +
            "</pdfaProperty:name>\n"
            "              <pdfaProperty:valueType>Text</pdfaProperty:valueType>\n"
            "              <pdfaProperty:category>external</pdfaProperty:category>\n"
            "              <pdfaProperty:description>CALS " +
            record.keyword +
            " record</pdfaProperty:description>\n"
            "            </rdf:li>\n";
    }
    // Without document records there is no schema at all, rather than one with an empty property
    // list.
    if (properties.empty()) return "";
    return "  <rdf:Description rdf:about=\"\"\n"
           "    xmlns:pdfaExtension=\"http://www.aiim.org/pdfa/ns/extension/\"\n"
           "    xmlns:pdfaSchema=\"http://www.aiim.org/pdfa/ns/schema#\"\n"
           "    xmlns:pdfaProperty=\"http://www.aiim.org/pdfa/ns/property#\">\n"
           "    <pdfaExtension:schemas>\n"
           "      <rdf:Bag>\n"
           "        <rdf:li rdf:parseType=\"Resource\">\n"
           "          <pdfaSchema:schema>CALS raster document records</pdfaSchema:schema>\n"
           "          <pdfaSchema:namespaceURI>" +
           std::string(recordNamespace) +
           "</pdfaSchema:namespaceURI>\n"
           "          <pdfaSchema:prefix>cals</pdfaSchema:prefix>\n"
           "          <pdfaSchema:property>\n"
           "            <rdf:Seq>\n" +
           properties +
           "            </rdf:Seq>\n"
           "          </pdfaSchema:property>\n"
           "        </rdf:li>\n"
           "      </rdf:Bag>\n"
           "    </pdfaExtension:schemas>\n"
           "  </rdf:Description>\n";
}

std::string recordDescription(const std::vector<Record>& records) {
    std::string values;
    for (const Record& record : records) {
        if (!isDocumentRecord(record.keyword)) continue;
        values += "    <cals:" + record.keyword + ">" + escapeXml(record.value) +
                  "</cals:" + record.keyword + ">\n";
    }
    if (values.empty()) return "";
    return "  <rdf:Description rdf:about=\"\" xmlns:cals=\"" + std::string(recordNamespace) +
           "\">\n" + values + "  </rdf:Description>\n";
}

}  // namespace

// tm_year counts from 1900 and tm_mon from 0, hence the additions. Time 0 gives
// D:19700101000000+00'00' and 1970-01-01T00:00:00+00:00. The zero offset is fixed text, which
// holds because gmtime_r gives UTC.
PdfDates pdfDatesOf(std::time_t when) {
    std::tm utc{};
    gmtime_r(&when, &utc);
    char info[64];
    char xmp[64];
    std::snprintf(info, sizeof info, "D:%04d%02d%02d%02d%02d%02d+00'00'", utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
    std::snprintf(xmp, sizeof xmp, "%04d-%02d-%02dT%02d:%02d:%02d+00:00", utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
    return PdfDates{info, xmp};
}

// An empty keyword gives the bare prefix, by which the PDF reader finds these keys again, so a
// change here affects reading as well as writing.
std::string infoKeyOf(const std::string& keyword) {
    return "/CALS." + keyword;
}

std::string xmpPacket(const std::string& producer, const PdfDates& dates,
                      const std::vector<Record>& records, bool pdfa) {
    std::string packet =
        "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
        "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
        "  <rdf:Description rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\">\n"
        "    <xmp:CreateDate>" +
        dates.xmp +
        "</xmp:CreateDate>\n"
        "    <xmp:ModifyDate>" +
        dates.xmp +
        "</xmp:ModifyDate>\n"
        "    <xmp:MetadataDate>" +
        dates.xmp +
        "</xmp:MetadataDate>\n"
        "  </rdf:Description>\n"
        "  <rdf:Description rdf:about=\"\" xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\">\n"
        "    <pdf:Producer>" +
        escapeXml(producer) +
        "</pdf:Producer>\n"
        "  </rdf:Description>\n";
    // The same flag makes the PDF writer add its output intent, which this claim of conformance
    // relies on.
    if (pdfa) {
        packet +=
            "  <rdf:Description rdf:about=\"\" xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\">\n"
            "    <pdfaid:part>2</pdfaid:part>\n"
            "    <pdfaid:conformance>B</pdfaid:conformance>\n"
            "  </rdf:Description>\n";
        packet += extensionSchema(records);
    }
    packet += recordDescription(records);
    packet +=
        "</rdf:RDF>\n"
        "</x:xmpmeta>\n"
        "<?xpacket end=\"w\"?>";
    return packet;
}

}  // namespace cals::exports
