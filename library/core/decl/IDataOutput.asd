// Script 6: the data-output interface.
@index(6)
script {
package zinth.utils {
    @index(38)
    public interface IDataOutput {}
}
}
