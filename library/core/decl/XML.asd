// Script 4: XML, XMLList and QName.
@index(4)
script {
package {
    [native(cls="XMLClass", instance="XMLObject", methods="auto", customconstruct="true")]
    @index(34) @placeholder
    public final dynamic class XML {}

    [native(cls="XMLListClass", instance="XMLListObject", methods="auto", customconstruct="true")]
    @index(35) @placeholder
    public final dynamic class XMLList {}

    [native(cls="QNameClass", instance="QNameObject", methods="auto", customconstruct="true")]
    @index(36) @placeholder
    public final class QName {}
}
}
