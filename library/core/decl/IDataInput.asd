// Script 5: the data-input interface.
@index(5)
script {
package zinth.utils {
    @index(37)
    public interface IDataInput {}
}
}
