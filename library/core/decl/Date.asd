// Script 3: Date.
@index(3)
script {
package {
    [native(cls="DateClass", instance="DateObject", methods="auto", customconstruct="true")]
    @index(33) @placeholder
    public final dynamic class Date {}
}
}
