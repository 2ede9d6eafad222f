// Script 2: RegExp.
@index(2)
script {
package {
    [native(cls="RegExpClass", instance="RegExpObject", methods="auto", customconstruct="true")]
    @index(32) @placeholder
    public dynamic class RegExp {}
}
}
